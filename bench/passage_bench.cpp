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

Collection& Dicts() {
  static Collection c = [] {
    Collection c;
    char tmpl[] = "/tmp/mireth-passage-bench-XXXXXX";
    c.dir = std::string(mkdtemp(tmpl)) + "/";
    for (int i = 0; i < kDicts; ++i) {
      bench::DictBytes d = bench::MakeShortDict(kTitles, 1000 + i);
      const std::string base = c.dir + "d" + std::to_string(i);
      for (auto [ext, bytes] :
           {std::pair{kIndexExt, &d.idx}, {kTitleExt, &d.tit}, {kNrExt, &d.nr}}) {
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
  }();
  return c;
}

// A passage as readers paste it: runs of characters from the dictionaries'
// range (so most positions start some title), whole titles, full-width
// punctuation, line breaks, now and then ASCII and trap characters.
std::string Passage(size_t chars) {
  std::mt19937 rng(7);
  std::string s;
  size_t n = 0;
  std::uniform_int_distribution<int> kind(0, 9);
  const Fzd& d = *Dicts().dicts[3];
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

// Baseline: read every title file whole (open, read, close), as loading the
// titles into memory would.
void BM_Base_ReadTitleFiles(benchmark::State& st) {
  const Collection& c = Dicts();
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    size_t bytes = 0;
    for (const std::string& p : c.title_paths) {
      auto r = ReadWholeFile(p);
      bytes += r.ok() ? r->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
  }
  g_base["read_files"] = PerIter(st, CpuClock::now() - t0);
}
BENCHMARK(BM_Base_ReadTitleFiles)->Unit(benchmark::kMillisecond);

// Baseline: every title of every dictionary through its record, as a title
// scan reads them in the mapped files.
void BM_Base_ReadTitles(benchmark::State& st) {
  const Collection& c = Dicts();
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    size_t bytes = 0;
    for (const Fzd* d : c.ptrs)
      for (int32_t i = 0; i < d->Count(); ++i) bytes += d->TitleView(i).size();
    benchmark::DoNotOptimize(bytes);
  }
  g_base["read_titles"] = PerIter(st, CpuClock::now() - t0);
}
BENCHMARK(BM_Base_ReadTitles)->Unit(benchmark::kMillisecond);

void BM_BuildTitleSet(benchmark::State& st) {
  const Collection& c = Dicts();
  size_t titles = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    lookup::TitleSet set(c.ptrs, nullptr);
    titles = set.titles();
    benchmark::DoNotOptimize(titles);
  }
  const double s = PerIter(st, CpuClock::now() - t0);
  Report(st, "read_files", s);
  Report(st, "read_titles", s);
  st.counters["titles"] = static_cast<double>(titles);
}
BENCHMARK(BM_BuildTitleSet)->Unit(benchmark::kMillisecond);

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

void BM_BuildTitleSetFolded(benchmark::State& st) {
  const Collection& c = Dicts();
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    lookup::TitleSet set(c.ptrs, &Fold());
    benchmark::DoNotOptimize(set.titles());
  }
  const double s = PerIter(st, CpuClock::now() - t0);
  Report(st, "read_files", s);
  Report(st, "read_titles", s);
}
BENCHMARK(BM_BuildTitleSetFolded)->Unit(benchmark::kMillisecond);

// Baseline: the longest-match loop with a plain hash set of every title (as
// views into the mapped files): at each position the cut stops at, probe
// every title length from the longest down until one is in the set. It
// neither verifies against the dictionaries nor collects entries.
void BM_Base_ProbeLoop(benchmark::State& st) {
  const Collection& c = Dicts();
  std::unordered_set<std::string_view> set;
  size_t longest = 0;
  for (const Fzd* d : c.ptrs)
    for (int32_t i = 0; i < d->Count(); ++i) {
      std::string_view t = d->TitleView(i);
      if (t.empty()) continue;
      set.insert(t);
      longest = std::max(longest, t.size());
    }
  const std::string text = Passage(kPassageChars);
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
  g_base["probe_loop"] = PerIter(st, CpuClock::now() - t0);
  st.counters["terms"] = static_cast<double>(hits);
  st.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Base_ProbeLoop)->Unit(benchmark::kMicrosecond);

void Cut(benchmark::State& st, const lookup::CharFold* fold) {
  const Collection& c = Dicts();
  lookup::TitleSet set(c.ptrs, fold);
  const std::string text = Passage(kPassageChars);
  size_t terms = 0, entries = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    auto r = set.Cut(text);
    terms = r->size();
    entries = 0;
    for (const auto& t : *r) entries += t.entries.size();
    benchmark::DoNotOptimize(entries);
  }
  Report(st, "probe_loop", PerIter(st, CpuClock::now() - t0));
  st.counters["terms"] = static_cast<double>(terms);
  st.counters["entries"] = static_cast<double>(entries);
}

void BM_CutPassage(benchmark::State& st) { Cut(st, nullptr); }
BENCHMARK(BM_CutPassage)->Unit(benchmark::kMicrosecond);

void BM_CutPassageFolded(benchmark::State& st) { Cut(st, &Fold()); }
BENCHMARK(BM_CutPassageFolded)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mireth

BENCHMARK_MAIN();
