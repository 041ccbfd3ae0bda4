// StarDict import and export against the tools that do the bulk of the same
// work, both timed in the same run (median of several rounds):
//
// - importing a 120000-entry dictionary (.dict.dz; it fills three
//   dictionaries) against `gzip -dc` of its data plus a durable copy (write,
//   fsync) of the files the import wrote;
// - exporting 50000 entries against `gzip -9` of the same uncompressed
//   article data (with and without an fsync of its output, as the export
//   makes its files durable).
//
// MIRETH_BENCH_DIR picks the file system; MIRETH_BENCH_ROUNDS the rounds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "dict/catalogue.h"
#include "dict/writer.h"
#include "userdict/create.h"
#include "userdict/stardict.h"
#include "userdict/stardict_export.h"
#include "userdict/stardict_import.h"

namespace mireth {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the wall clock during a round cannot distort the timing.
double Seconds(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// Appends v in four bytes, most significant first; for example, 0x01020304 becomes the bytes 01 02
// 03 04, the order of the offset and size fields in the .idx records built below.
void Be32(std::string& s, uint32_t v) {
  for (int sh : {24, 16, 8, 0}) s += static_cast<char>(v >> sh);
}

// Returns 3n bytes, one three-byte sequence per random code point; for example, 0x4E00 gives E4 B8
// 80 (0xE0|4, 0x80|0x38, 0x80|0).
std::string Hanzi(std::mt19937& rng, int n) {
  // U+4E00..U+9FA5 as UTF-8.
  std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
  std::string s;
  for (int i = 0; i < n; ++i) {
    const int c = cp(rng);
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Each checked failure in this benchmark ends here with exit status 1, so no median or ratio is
// printed after one.
void Die(const std::string& what) {
  std::fprintf(stderr, "stardict_bench: %s\n", what.c_str());
  std::exit(1);
}

// Any nonzero status from the shell, including a missing gzip, ends the run.
void Run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) Die("failed: " + cmd);
}

// A durable copy: read, write, fsync, as a file written for keeps costs.
void DurableCopy(const std::string& from, const std::string& to) {
  auto data = ReadWholeFile(from);
  if (!data.ok()) Die(from);
  auto f = File::Create(to);
  if (!f.ok() || !f->WriteAll(*data).ok() || !f->Sync().ok()) Die(to);
}

void FsyncPath(const std::string& path) {
  // The file is opened read-only only to fsync it; a failed open gives -1, the fsync is skipped by
  // short-circuit, and Die exits without reaching close.
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) Die("fsync " + path);
  ::close(fd);
}

// Takes v by value so the caller's order is kept; with an even count the upper middle is chosen (4
// values pick index 2), and v must not be empty, which main's minimum of one round ensures.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The 120000-entry source: .ifo, .idx, .dict.dz in dir.
std::string MakeSource(const std::string& dir) {
  // A fixed seed makes the source identical on every run, so rounds and runs compare like with
  // like.
  std::mt19937 rng(24);
  std::string idx, data;
  std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> words;
  std::uniform_int_distribution<int> len(15, 200), tlen(2, 5);
  for (int i = 0; i < 120000; ++i) {
    // The appended counter makes every headword distinct even when the random characters repeat.
    std::string w = Hanzi(rng, tlen(rng)) + std::to_string(i);
    std::string art = Hanzi(rng, len(rng)) + "\n" + Hanzi(rng, len(rng) / 3);
    // The offset is taken before the article is appended, so each pair is its start and length in
    // the uncompressed data.
    words.push_back({w, {static_cast<uint32_t>(data.size()), static_cast<uint32_t>(art.size())}});
    data += art;
  }
  // The index must be in StarDict order; the articles stay in generation order, and the saved
  // offsets still locate them.
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    return StarDictCompare(a.first, b.first) < 0;
  });
  for (const auto& [w, at] : words) {
    idx += w;
    idx += '\0';
    Be32(idx, at.first);
    Be32(idx, at.second);
  }
  auto dz = DictzipCompress(data);
  if (!dz.ok()) Die("compress");
  const std::string base = dir + "src";
  // idxfilesize must equal the bytes actually written to .idx; sametypesequence=m marks every
  // article as plain text with no type byte.
  const std::string ifo =
      "StarDict's dict ifo file\nversion=2.4.2\nwordcount=120000\nidxfilesize=" +
      std::to_string(idx.size()) + "\nbookname=bench\nsametypesequence=m\n";
  if (!WriteFileAtomic(base + ".ifo", ifo).ok() || !WriteFileAtomic(base + ".idx", idx).ok() ||
      !WriteFileAtomic(base + ".dict.dz", *dz).ok())
    Die("write source");
  std::printf("source: 120000 entries, %zu bytes of articles, %zu bytes dictzip\n", data.size(),
              dz->size());
  return base + ".ifo";
}

void ImportBench(const std::string& root, int rounds) {
  const std::string ifo = MakeSource(root);
  std::vector<double> ours, base;
  for (int r = 0; r < rounds; ++r) {
    // Each round imports into a fresh directory, so no round finds data from an earlier one.
    const std::string dir = root + "imp" + std::to_string(r) + "/";
    if (!MakeDir(dir).ok()) Die(dir);
    Catalogue cat(dir);
    CreateResult made = CreateDictionary(cat, "bench");
    if (!made.status.ok()) Die(made.status.message());
    // Only the import itself is timed; creating the catalogue and dictionary stays outside.
    auto t0 = Clock::now();
    StarDictImportResult res = ImportStarDict(&cat, *made.dict, ifo);
    ours.push_back(Seconds(t0));
    if (!res.status.ok() || res.entries_added != 120000) Die("import: " + res.status.message());

    // Baseline: inflate the data, and make a durable copy of what was written.
    t0 = Clock::now();
    // The baseline includes starting the shell and gzip, as the import pays its own setup.
    Run("gzip -dc < " + root + "src.dict.dz > " + dir + "plain.dict");
    std::vector<std::string> written;
    // Copies the three files of every dictionary the catalogue lists, so a multi-dictionary import
    // is matched file for file.
    for (const auto& d : cat.Dictionaries())
      for (const std::string* p : {&d->Index_FileName, &d->Title_FileName, &d->Nr_FileName})
        written.push_back(*p);
    for (const std::string& p : written) DurableCopy(p, p + ".copy");
    base.push_back(Seconds(t0));
    if (r == 0) {
      std::printf("import wrote %zu dictionaries (%d records)\n", cat.Dictionaries().size(),
                  res.records_added);
    }
  }
  std::printf("import 120000 entries: %.3f s; gzip -dc + durable copy: %.3f s; ratio %.2f\n",
              Median(ours), Median(base), Median(ours) / Median(base));
}

void ExportBench(const std::string& root, int rounds) {
  const std::string dir = root + "exp/";
  if (!MakeDir(dir).ok()) Die(dir);
  Catalogue cat(dir);
  CreateResult made = CreateDictionary(cat, "bench");
  if (!made.status.ok()) Die(made.status.message());
  {
    // The dictionary's own handles are closed while the writer fills the same paths, and reopened
    // afterwards so the export reads what was written.
    made.dict->CloseFiles();
    auto w = DictWriter::Open(made.dict->Index_FileName, made.dict->Title_FileName,
                              made.dict->Nr_FileName);
    if (!w.ok()) Die(w.status().message());
    std::mt19937 rng(25);
    // Lead B0-D6 and trail A1-FE keep every character a common two-byte GBK one.
    std::uniform_int_distribution<int> lead(0xB0, 0xD6), trail(0xA1, 0xFE), len(25, 1000);
    auto gbk = [&](int n) {
      std::string s;
      for (int i = 0; i < n; ++i) {
        s += static_cast<char>(lead(rng));
        s += static_cast<char>(trail(rng));
      }
      return s;
    };
    for (int i = 0; i < 50000; ++i) {
      std::string title = gbk(2 + i % 4) + std::to_string(i);
      std::string content = gbk(len(rng)) + "\r\n" + gbk(len(rng) / 4);
      if (!w->AppendEntry(title, content).ok()) Die("append");
    }
    if (!w->Flush().ok()) Die("flush");
  }
  if (!made.dict->OpenFiles().ok()) Die("open");

  std::vector<double> ours, gz, gz_sync;
  for (int r = 0; r < rounds; ++r) {
    const std::string out = dir + "out" + std::to_string(r) + ".ifo";
    auto t0 = Clock::now();
    StarDictExportResult res = ExportStarDict(*made.dict, out);
    ours.push_back(Seconds(t0));
    if (!res.status.ok() || res.articles != 50000) Die("export: " + res.status.message());
    // Drops ".ifo" (four bytes), e.g. "exp/out0.ifo" becomes "exp/out0", to reach the other
    // exported files.
    const std::string base = out.substr(0, out.size() - 4);
    // Only the first round reads the exported articles back; every gzip round compresses those
    // same bytes.
    if (r == 0) {
      auto d = StarDictData::Open(base + ".dict.dz");
      std::string all;
      if (!d.ok() || !d->Read(0, static_cast<uint32_t>(d->size()), &all).ok()) Die("read back");
      if (!WriteFileAtomic(dir + "plain.dict", all).ok()) Die("plain");
      std::printf("export: %zu bytes of articles\n", all.size());
    }
    // Both gzip figures share t0, so gz_sync is gzip's time plus the fsync.
    t0 = Clock::now();
    Run("gzip -9 -c < " + dir + "plain.dict > " + dir + "plain.gz");
    gz.push_back(Seconds(t0));
    FsyncPath(dir + "plain.gz");
    gz_sync.push_back(Seconds(t0));
  }
  std::printf(
      "export 50000 entries: %.3f s; gzip -9: %.3f s (ratio %.2f); gzip -9 + fsync: %.3f s "
      "(ratio %.2f)\n",
      Median(ours), Median(gz), Median(ours) / Median(gz), Median(gz_sync),
      Median(ours) / Median(gz_sync));
}

}  // namespace
}  // namespace mireth

int main() {
  using namespace mireth;
  const char* base = std::getenv("MIRETH_BENCH_DIR");
  const char* rounds_env = std::getenv("MIRETH_BENCH_ROUNDS");
  // A non-numeric value parses as 0 and is raised to one round; unset gives three.
  const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 3;
  std::string tmpl = std::string(base ? base : "/tmp") + "/mireth-sd-bench-XXXXXX";
  // mkdtemp fills in the X's of tmpl in place, so tmpl then names the unique directory it created.
  if (!mkdtemp(tmpl.data())) Die("mkdtemp");
  const std::string root = tmpl + "/";
  ImportBench(root, rounds);
  ExportBench(root, rounds);
  // Removal happens only on a normal finish; Die leaves the directory behind.
  std::filesystem::remove_all(tmpl);
  return 0;
}
