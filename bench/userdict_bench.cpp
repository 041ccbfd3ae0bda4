// Tagged-text import and export against copying a file of the same bytes,
// both measured in each iteration of the same run. The "ratio" counter is
// the figure that matters: import (or export) time over copy time.
//
// The import makes its result durable (the writer syncs data files before
// the index), so its baseline copy syncs too; "ratio_nosync" compares with
// a copy that leaves the bytes in the page cache. The export, too, makes its
// file durable before it replaces the old one, so its baseline copy syncs;
// "ratio_nosync" is against a copy that does not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "base/file.h"
#include "base/gbk.h"
#include "base/glyph_code.h"
#include "dict/fzd.h"
#include "userdict/export.h"
#include "userdict/import.h"

namespace mireth {
namespace {

constexpr int kEntries = 50000;

std::string Hanzi(std::mt19937& rng, int chars) {
  std::string s;
  std::uniform_int_distribution<int> lead(0xB0, 0xD6), trail(0xA1, 0xFE);
  for (int i = 0; i < chars; ++i) {
    s += static_cast<char>(lead(rng));
    s += static_cast<char>(trail(rng));
  }
  return s;
}

// 50000 entries: titles of 2-12 Chinese characters, contents of 50-2000
// bytes of Chinese with some ASCII and line breaks; one in ten bilingual.
struct Source {
  std::string dir;
  std::string path;
  size_t size = 0;
};

const Source& TheSource() {
  static Source s = [] {
    Source g;
    // MIRETH_BENCH_DIR picks the file system (e.g. a tmpfs to leave the
    // disk's sync cost out).
    const char* base = getenv("MIRETH_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/mireth-ud-bench-XXXXXX";
    g.dir = std::string(mkdtemp(tmpl.data())) + "/";
    static std::string made;
    made = g.dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    g.path = g.dir + "source.txt";
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tchars(2, 12), clen(50, 2000), pick(0, 9);
    std::string text;
    for (int i = 0; i < kEntries; ++i) {
      text += "<#BLOCK>";
      if (pick(rng) == 0) text += "item " + std::to_string(i) + "<#HZ>";
      text += Hanzi(rng, tchars(rng));
      text += "\r\n<#NR>";
      const int want = clen(rng);
      const size_t start = text.size();
      while (static_cast<int>(text.size() - start) < want) {
        switch (pick(rng)) {
          case 0:
            text += " Prajnaparamita sutra 123 ";
            break;
          case 1:
            text += "\r\n";
            break;
          default:
            text += Hanzi(rng, 6);
        }
      }
      text += "\r\n\r\n";
    }
    text += "<#BLOCK><#NR>";
    if (!WriteFileAtomic(g.path, text).ok()) std::abort();
    g.size = text.size();
    return g;
  }();
  return s;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The plain way to move the same bytes: read and write them in 1 MiB
// pieces through one buffer, into a new file as the import's are.
void CopyFile(const std::string& from, const std::string& to, bool sync) {
  static std::string buf(1 << 20, '\0');
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ssize_t n;
  while ((n = ::read(in, buf.data(), buf.size())) > 0) {
    if (::write(out, buf.data(), n) != n) break;
  }
  if (sync) ::fsync(out);
  ::close(in);
  ::close(out);
}

std::unique_ptr<Fzd> FreshDict(const std::string& base) {
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    std::remove((base + ext).c_str());
    if (!File::Create(base + ext).ok()) std::abort();
  }
  return std::make_unique<Fzd>(base + ".idx", base + ".tit", base + ".nr");
}

template <typename Fn>
double Time(Fn&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return Seconds(t0, std::chrono::steady_clock::now());
}

// The same entries as most Linux editors would save them: UTF-8, which the
// import converts to GBK on the way.
const Source& TheUtf8Source() {
  static Source s = [] {
    Source g = TheSource();
    auto text = ReadWholeFile(g.path);
    auto utf8 = text.ok() ? gbk::ToUtf8(*text) : std::nullopt;
    g.path = g.dir + "source.utf8.txt";
    if (!utf8 || !WriteFileAtomic(g.path, *utf8).ok()) std::abort();
    g.size = utf8->size();
    return g;
  }();
  return s;
}

void ImportVsCopy(benchmark::State& state, const Source& src) {
  const std::string copy = src.dir + "copy.txt";
  double import_s = 0, copy_s = 0, copy_nosync_s = 0;
  int32_t records = 0;
  for (auto _ : state) {
    auto dict = FreshDict(src.dir + "imp");
    std::remove(copy.c_str());
    copy_s += Time([&] { CopyFile(src.path, copy, true); });
    std::remove(copy.c_str());
    copy_nosync_s += Time([&] { CopyFile(src.path, copy, false); });
    double t = Time([&] { records = ImportTaggedText(*dict, src.path).records_added; });
    import_s += t;
    state.SetIterationTime(t);
    if (!dict->Opened() || records < kEntries) state.SkipWithError("import incomplete");
  }
  state.counters["copy_ms"] = copy_s * 1e3 / state.iterations();
  state.counters["ratio"] = import_s / copy_s;
  state.counters["ratio_nosync"] = import_s / copy_nosync_s;
  state.counters["records"] = records;
  state.SetBytesProcessed(static_cast<int64_t>(src.size) * state.iterations());
}
void BM_ImportVsCopy(benchmark::State& state) { ImportVsCopy(state, TheSource()); }
void BM_ImportUtf8VsCopy(benchmark::State& state) { ImportVsCopy(state, TheUtf8Source()); }
BENCHMARK(BM_ImportVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportUtf8VsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The UTF-8 source with one Chinese character in a hundred replaced by one
// of Extension B, which GBK lacks and the import keeps as its glyph code.
const Source& TheOutsideGbkSource() {
  static Source s = [] {
    Source g = TheUtf8Source();
    auto text = ReadWholeFile(g.path);
    if (!text.ok()) std::abort();
    std::string out;
    out.reserve(text->size() + text->size() / 50);
    int n = 0;
    for (size_t i = 0; i < text->size();) {
      const auto b = static_cast<unsigned char>((*text)[i]);
      if (b >= 0xE0 && b < 0xF0 && ++n % 100 == 0) {
        const uint32_t cp = 0x20000 + static_cast<uint32_t>(n / 100 % 20000);
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
        i += 3;
      } else {
        out += (*text)[i++];
      }
    }
    g.path = g.dir + "source.ext.txt";
    if (!WriteFileAtomic(g.path, out).ok()) std::abort();
    g.size = out.size();
    return g;
  }();
  return s;
}

// Keeping 1% of the characters as codes against the same import of text GBK
// writes whole; "ratio" is the first over the second, both timed in each
// iteration.
void BM_ImportOutsideGbkVsUtf8(benchmark::State& state) {
  const Source& plain = TheUtf8Source();
  const Source& outside = TheOutsideGbkSource();
  double outside_s = 0, plain_s = 0;
  int32_t kept = 0;
  for (auto _ : state) {
    auto a = FreshDict(plain.dir + "plain");
    plain_s += Time([&] { (void)ImportTaggedText(*a, plain.path); });
    auto b = FreshDict(plain.dir + "outside");
    const double t = Time([&] { kept = ImportTaggedText(*b, outside.path).kept; });
    outside_s += t;
    state.SetIterationTime(t);
  }
  state.counters["ratio"] = outside_s / plain_s;
  state.counters["kept"] = kept;
}
BENCHMARK(BM_ImportOutsideGbkVsUtf8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A text whose every character GBK lacks (kept as a glyph code, as StarDict
// import and typed terms are) against the same number of characters GBK
// writes, converted from UTF-8 in each iteration; "ratio" is the first over
// the second, and stays the same at every length when the work is linear.
void BM_KeepCodesVsGbk(benchmark::State& state) {
  const auto chars = static_cast<size_t>(state.range(0));
  std::string outside, inside;
  for (size_t i = 0; i < chars; ++i) {
    outside += "\xF0\xA0\x80\x80";  // U+20000
    inside += "\xE6\xB6\x85";       // a character GBK writes
  }
  double outside_s = 0, inside_s = 0;
  size_t kept = 0;
  for (auto _ : state) {
    inside_s += Time([&] { benchmark::DoNotOptimize(glyph::FromUtf8KeepingCodes(inside)); });
    const double t = Time([&] { kept = glyph::FromUtf8KeepingCodes(outside).kept; });
    outside_s += t;
    state.SetIterationTime(t);
  }
  state.counters["ratio"] = outside_s / inside_s;
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_KeepCodesVsGbk)
    ->Arg(20000)
    ->Arg(2000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ExportVsCopy(benchmark::State& state) {
  const Source& src = TheSource();
  auto dict = FreshDict(src.dir + "exp");
  ImportTaggedText(*dict, src.path);
  const std::string out = src.dir + "out.txt", copy = src.dir + "copy2.txt";
  // The baseline copies the bytes the export writes.
  ExportTaggedText(*dict, out);
  double export_s = 0, copy_s = 0, copy_nosync_s = 0;
  int32_t written = 0;
  for (auto _ : state) {
    std::remove(copy.c_str());
    copy_s += Time([&] { CopyFile(out, copy, true); });
    std::remove(copy.c_str());
    copy_nosync_s += Time([&] { CopyFile(out, copy, false); });
    double t = Time([&] { written = ExportTaggedText(*dict, out).entries_written; });
    export_s += t;
    state.SetIterationTime(t);
    if (written != dict->Count()) state.SkipWithError("export incomplete");
  }
  state.counters["copy_ms"] = copy_s * 1e3 / state.iterations();
  state.counters["ratio"] = export_s / copy_s;
  state.counters["ratio_nosync"] = export_s / copy_nosync_s;
  state.counters["entries"] = written;
  state.SetBytesProcessed(static_cast<int64_t>(src.size) * state.iterations());
}
BENCHMARK(BM_ExportVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace mireth

BENCHMARK_MAIN();
