// Passage lookup over 30 short-entry dictionaries of 41000 titles each (the
// shape of bench/dict_gen.h, GBK traps included): building the title set
// against reading the title files, and cutting a 2000-character passage
// against a plain hash-set probe loop over the same positions. Each measured
// case reports its ratio to the baseline of the same run ("x_...").
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "bench/cpu_clock.h"
#include "bench/dict_gen.h"
#include "dict/fzd.h"
#include "lookup/passage.h"

namespace mireth {
namespace {

constexpr int kDicts = 30;
constexpr int kTitles = 41000;
constexpr size_t kPassageChars = 2000;

struct Collection {
  std::string dir;
  std::vector<std::string> title_paths;
  std::vector<std::unique_ptr<Fzd>> dicts;
  std::vector<Fzd*> ptrs;
};

// The folders the run made, removed at its end.
std::vector<std::string> g_made;

// 30 dictionaries made by make, in a folder of their own.
Collection MakeCollection(bench::DictBytes (*make)(int, uint32_t)) {
  Collection c;
  char tmpl[] = "/tmp/mireth-passage-bench-XXXXXX";
  c.dir = std::string(mkdtemp(tmpl)) + "/";
  g_made.push_back(c.dir);
  for (int i = 0; i < kDicts; ++i) {
    bench::DictBytes d = make(kTitles, 1000 + i);
    const std::string base = c.dir + "d" + std::to_string(i);
    for (auto [ext, bytes] : {std::pair{kIndexExt, &d.idx}, {kTitleExt, &d.tit}, {kNrExt, &d.nr}}) {
      if (Status s = WriteFileAtomic(base + ext, *bytes); !s.ok()) {
        std::fprintf(stderr, "passage_bench: %s\n", s.message().c_str());
        std::abort();
      }
    }
    c.title_paths.push_back(base + kTitleExt);
    c.dicts.push_back(std::make_unique<Fzd>(base + kIndexExt, base + kTitleExt, base + kNrExt));
    c.dicts.back()->Index = i;
    c.dicts.back()->Selected = true;
    c.ptrs.push_back(c.dicts.back().get());
  }
  return c;
}

// Titles of one to six characters, many of them in several dictionaries.
Collection& Dicts() {
  static Collection c = MakeCollection(bench::MakeShortDict);
  return c;
}

// The other shape: titles of 8 to 30 characters (names of texts, phrases),
// nearly all different, with short contents.
bench::DictBytes LongTitleDict(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> tchars(8, 30);
  bench::DictBytes d;
  for (int i = 0; i < n; ++i) {
    const std::string title = bench::ShortHanzi(rng, tchars(rng));
    const std::string content = "c";
    d.Add(title, content);
  }
  return d;
}

Collection& LongTitleDicts() {
  static Collection c = MakeCollection(LongTitleDict);
  return c;
}

// A passage as readers paste it: runs of characters from the dictionaries'
// range (so most positions start some title), whole titles of one of the
// dictionaries, full-width punctuation, line breaks, now and then ASCII and
// trap characters.
std::string Passage(const Collection& c, size_t chars) {
  std::mt19937 rng(7);
  std::string s;
  size_t n = 0;
  std::uniform_int_distribution<int> kind(0, 9);
  const Fzd& d = *c.dicts[3];
  while (n < chars) {
    switch (kind(rng)) {
      case 0:
        s += "\xA3\xAC";  // full-width comma
        ++n;
        break;
      case 1:
        s += "\xA1\xA3\r\n";  // full stop, line end
        n += 3;
        break;
      case 2:
        s += " sutra ";
        n += 7;
        break;
      case 3:
      case 4: {
        std::string t(d.TitleView(static_cast<int32_t>(rng() % kTitles)));
        s += t;
        n += t.size() / 2;
        break;
      }
      default:
        s += bench::ShortHanzi(rng, 3);
        n += 3;
    }
  }
  // Whole characters only, within the limit.
  while (s.size() > lookup::kMaxPassageBytes) s.resize(s.size() - gbk::CharLen(s, s.size() - 2));
  return s;
}

std::map<std::string, double> g_base;

using bench::CpuClock;
using bench::PerIter;

void Report(benchmark::State& st, const std::string& base, double seconds) {
  if (g_base.count(base)) st.counters["x_" + base] = seconds / g_base[base];
}

using Shape = Collection& (*)();

// Baseline: read every title file whole (open, read, close), as loading the
// titles into memory would.
void BM_Base_ReadTitleFiles(benchmark::State& st, Shape shape, const std::string& tag) {
  const Collection& c = shape();
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    size_t bytes = 0;
    for (const std::string& p : c.title_paths) {
      auto r = ReadWholeFile(p);
      bytes += r.ok() ? r->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
  }
  g_base["read_files" + tag] = PerIter(st, CpuClock::now() - t0);
}

// Baseline: every title of every dictionary through its record, as a title
// scan reads them in the mapped files.
void BM_Base_ReadTitles(benchmark::State& st, Shape shape, const std::string& tag) {
  const Collection& c = shape();
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    size_t bytes = 0;
    for (const Fzd* d : c.ptrs)
      for (int32_t i = 0; i < d->Count(); ++i) bytes += d->TitleView(i).size();
    benchmark::DoNotOptimize(bytes);
  }
  g_base["read_titles" + tag] = PerIter(st, CpuClock::now() - t0);
}

// A fold over a tenth of the characters in the dictionaries' range.
const lookup::CharFold& Fold() {
  static lookup::CharFold f = [] {
    lookup::CharFold f;
    f.to.assign(1 << 16, 0);
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; trail += 10)
        f.to[lead << 8 | trail] = static_cast<uint16_t>(lead << 8 | (trail + 1));
    return f;
  }();
  return f;
}

void BM_BuildTitleSet(benchmark::State& st, Shape shape, const std::string& tag, bool folded) {
  const Collection& c = shape();
  size_t titles = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    lookup::TitleSet set(c.ptrs, folded ? &Fold() : nullptr);
    titles = set.titles();
    benchmark::DoNotOptimize(titles);
  }
  const double s = PerIter(st, CpuClock::now() - t0);
  Report(st, "read_files" + tag, s);
  Report(st, "read_titles" + tag, s);
  st.counters["titles"] = static_cast<double>(titles);
}

// Baseline: the longest-match loop with a plain hash set of every title (as
// views into the mapped files): at each position the cut stops at, probe
// every title length from the longest down until one is in the set. It
// neither verifies against the dictionaries nor collects entries.
void BM_Base_ProbeLoop(benchmark::State& st, Shape shape, const std::string& tag) {
  const Collection& c = shape();
  std::unordered_set<std::string_view> set;
  size_t longest = 0;
  for (const Fzd* d : c.ptrs)
    for (int32_t i = 0; i < d->Count(); ++i) {
      std::string_view t = d->TitleView(i);
      if (t.empty()) continue;
      set.insert(t);
      longest = std::max(longest, t.size());
    }
  const std::string text = Passage(c, kPassageChars);
  size_t hits = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    hits = 0;
    for (size_t p = 0; p < text.size();) {
      size_t taken = 0;
      for (size_t len = std::min(longest, text.size() - p); len > 0 && taken == 0; --len)
        if (set.count(std::string_view(text).substr(p, len))) taken = len;
      hits += taken != 0;
      p += taken != 0 ? taken : gbk::CharLen(text, p);
    }
    benchmark::DoNotOptimize(hits);
  }
  g_base["probe_loop" + tag] = PerIter(st, CpuClock::now() - t0);
  st.counters["terms"] = static_cast<double>(hits);
  st.counters["bytes"] = static_cast<double>(text.size());
}

void BM_CutPassage(benchmark::State& st, Shape shape, const std::string& tag, bool folded) {
  const Collection& c = shape();
  lookup::TitleSet set(c.ptrs, folded ? &Fold() : nullptr);
  const std::string text = Passage(c, kPassageChars);
  size_t terms = 0, entries = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    auto r = set.Cut(text);
    terms = r->size();
    entries = 0;
    for (const auto& t : *r) entries += t.entries.size();
    benchmark::DoNotOptimize(entries);
  }
  Report(st, "probe_loop" + tag, PerIter(st, CpuClock::now() - t0));
  st.counters["terms"] = static_cast<double>(terms);
  st.counters["entries"] = static_cast<double>(entries);
}

// Each shape: its baselines first, then what is measured against them.
#define PASSAGE_SHAPE(name, shape, tag)                                                        \
  BENCHMARK_CAPTURE(BM_Base_ReadTitleFiles, name, shape, tag)->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(BM_Base_ReadTitles, name, shape, tag)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(BM_BuildTitleSet, name, shape, tag, false)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_BuildTitleSet, name##_folded, shape, tag, true)                         \
      ->Unit(benchmark::kMillisecond);                                                         \
  BENCHMARK_CAPTURE(BM_Base_ProbeLoop, name, shape, tag)->Unit(benchmark::kMicrosecond);       \
  BENCHMARK_CAPTURE(BM_CutPassage, name, shape, tag, false)->Unit(benchmark::kMicrosecond);    \
  BENCHMARK_CAPTURE(BM_CutPassage, name##_folded, shape, tag, true)->Unit(benchmark::kMicrosecond)

PASSAGE_SHAPE(short_titles, Dicts, "");
PASSAGE_SHAPE(long_titles, LongTitleDicts, "_long");

}  // namespace
}  // namespace mireth

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The generated dictionaries go with the run.
  std::error_code ec;
  for (const std::string& dir : mireth::g_made) std::filesystem::remove_all(dir, ec);
  return 0;
}
