// Lookups with the term's simplified and traditional forms against the same
// lookup of the term alone, over a collection of short-entry dictionaries
// and one of long Chinese entries, measured in the same run. Each case with variants reports the
// ratio counter "x_<baseline>"; the conversion of the term is inside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "bench/dict_gen.h"
#include "dict/format.h"
#include "dict/fzd.h"
#include "lookup/variants.h"

namespace mireth {
namespace {

// A large collection's shape: 30 dictionaries of about 41000 short entries.
constexpr int kDicts = 30;
constexpr int kEntries = 41000;

std::string G(const char* utf8) { return gbk::FromUtf8(utf8).value(); }

std::string g_dir;  // the collection's folder, once made

struct Collection {
  std::string dir;
  std::vector<std::unique_ptr<Fzd>> dicts;
};

// Writes dictionary k of the collection and opens it.
void AddDict(Collection& out, int k, const bench::DictBytes& b) {
  const std::string base = out.dir + "d" + std::to_string(k);
  for (auto [ext, bytes] : {std::pair{kIndexExt, &b.idx}, {kTitleExt, &b.tit}, {kNrExt, &b.nr}}) {
    if (Status st = WriteFileAtomic(base + ext, *bytes); !st.ok()) {
      std::fprintf(stderr, "lookup_bench: %s\n", st.message().c_str());
      std::abort();
    }
  }
  out.dicts.push_back(std::make_unique<Fzd>(base + kIndexExt, base + kTitleExt, base + kNrExt));
  if (!out.dicts.back()->Opened()) std::abort();
}

Collection& Dicts() {
  static Collection c = [] {
    Collection out;
    char tmpl[] = "/tmp/mireth-lookup-bench-XXXXXX";
    out.dir = std::string(mkdtemp(tmpl)) + "/";
    g_dir = out.dir;
    // Every other occurrence of the term is written in traditional
    // characters (the same byte length), so both forms have hits.
    const std::string trad = G("菩薩");
    for (int k = 0; k < kDicts; ++k) {
      bench::DictBytes b = bench::MakeShortDict(kEntries, 2000 + k);
      for (std::string* s : {&b.tit, &b.nr}) {
        bool flip = false;
        for (size_t p = s->find(bench::kPusa); p != std::string::npos;
             p = s->find(bench::kPusa, p + bench::kPusa.size())) {
          if (gbk::IsCharStart(*s, p) && (flip = !flip)) s->replace(p, trad.size(), trad);
        }
      }
      AddDict(out, k, b);
    }
    return out;
  }();
  return c;
}

// The other shape: fewer entries, each a long Chinese text (GBK traps
// included) where the term stands in either script now and then, as do
// characters that mix the bytes of both forms, and paragraph ends.
constexpr int kLongDicts = 6;
constexpr int kLongEntries = 1500;

std::string g_long_dir;

Collection& LongDicts() {
  static Collection c = [] {
    Collection out;
    char tmpl[] = "/tmp/mireth-lookup-bench-long-XXXXXX";
    out.dir = std::string(mkdtemp(tmpl)) + "/";
    g_long_dir = out.dir;
    const std::string inserts[] = {bench::kPusa, G("菩薩"),          G("菩萨经"),
                                   G("菩薩經"),  "\xC6\xD0\xCB\xF8", "\xC6\xD0\xC8\x5F",
                                   kParagraphEnd};
    for (int k = 0; k < kLongDicts; ++k) {
      std::mt19937 rng(7000 + k);
      std::uniform_int_distribution<int> chars(500, 3000), tchars(1, 6), every(200, 1500);
      bench::DictBytes b;
      for (int i = 0; i < kLongEntries; ++i) {
        const std::string title = bench::ShortHanzi(rng, tchars(rng));
        std::string content;
        for (int left = chars(rng); left > 0;) {
          const int run = std::min(left, every(rng));
          content += bench::ShortHanzi(rng, run);
          content += inserts[rng() % 7];
          left -= run;
        }
        if (content.size() > kMaxStringLength) content.resize(kMaxStringLength);
        b.Add(title, content);
      }
      AddDict(out, k, b);
    }
    return out;
  }();
  return c;
}

const lookup::ScriptVariants& Variants() {
  static const lookup::ScriptVariants v;
  if (!v.status().ok()) {
    std::fprintf(stderr, "lookup_bench: %s\n", v.status().message().c_str());
    std::abort();
  }
  return v;
}

std::map<std::string, double> g_base;  // baseline seconds per iteration

// Thread CPU time: on a shared machine wall time mostly measures the others.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One lookup as the search thread runs it: every dictionary in turn, with
// progress notes and the stop flag as in the window.
void Lookup(benchmark::State& st, const char* term_utf8, uint8_t mode, bool full, bool variants,
            const std::string& base, bool long_entries = false) {
  Collection& c = long_entries ? LongDicts() : Dicts();
  const std::string term = G(term_utf8);
  if (variants) (void)Variants().Forms(term);  // OpenCC loads once, outside the timing
  std::atomic<int32_t> pos{0}, max{0};
  std::atomic<bool> stop{false};
  for (auto& d : c.dicts) {
    d->OnSearchProgress = [&](Fzd&, int32_t, int32_t p, int32_t m) {
      pos.store(p, std::memory_order_relaxed);
      max.store(m, std::memory_order_relaxed);
    };
    d->StopRequest = &stop;
  }
  size_t hits = 0, forms = 1;
  const double t0 = CpuSeconds();
  for (auto _ : st) {
    hits = 0;
    if (variants) {
      const std::vector<std::string> f = Variants().Forms(term);
      forms = f.size();
      for (auto& d : c.dicts)
        for (int32_t r = d->BeginScanAny(f, mode, full); r >= 0; r = d->ContinueScanAny()) ++hits;
    } else {
      for (auto& d : c.dicts)
        for (int32_t r = d->BeginScan(term, mode, full); r >= 0; r = d->ContinueScan()) ++hits;
    }
  }
  const double per = (CpuSeconds() - t0) / double(st.iterations());
  if (!variants) {
    g_base[base] = per;
  } else if (g_base.count(base)) {
    st.counters["x_" + base] = per / g_base[base];
  }
  st.counters["hits"] = double(hits);
  st.counters["forms"] = double(forms);
}

#define LOOKUP_PAIR(name, term, mode, full)                                                      \
  void BM_Base_##name(benchmark::State& st) { Lookup(st, term, mode, full, false, #name); }      \
  void BM_##name##_Variants(benchmark::State& st) { Lookup(st, term, mode, full, true, #name); } \
  BENCHMARK(BM_Base_##name)->Unit(benchmark::kMillisecond);                                      \
  BENCHMARK(BM_##name##_Variants)->Unit(benchmark::kMillisecond)

// Simplified term (two forms), traditional term (two forms), a term mixing
// both scripts (three forms), and a Latin term (one form: the plain scan).
LOOKUP_PAIR(ExactSimplified, "菩萨", kModeExact, false);
LOOKUP_PAIR(ExactTraditional, "菩薩", kModeExact, false);
LOOKUP_PAIR(ExactMixed, "菩萨經", kModeExact, false);
LOOKUP_PAIR(NormalSimplified, "菩萨", kModeNormal, false);
LOOKUP_PAIR(IncludeSimplified, "菩萨", kModeInclude, false);
LOOKUP_PAIR(FullTextSimplified, "菩萨", kModeNormal, true);
LOOKUP_PAIR(FullTextTraditional, "菩薩", kModeNormal, true);
LOOKUP_PAIR(FullTextMixed, "菩萨經", kModeNormal, true);
LOOKUP_PAIR(FullTextLatin, "Buddha", kModeNormal, true);

#define LOOKUP_PAIR_LONG(name, term, mode, full)                                                  \
  void BM_Base_##name(benchmark::State& st) { Lookup(st, term, mode, full, false, #name, true); } \
  void BM_##name##_Variants(benchmark::State& st) {                                               \
    Lookup(st, term, mode, full, true, #name, true);                                              \
  }                                                                                               \
  BENCHMARK(BM_Base_##name)->Unit(benchmark::kMillisecond);                                       \
  BENCHMARK(BM_##name##_Variants)->Unit(benchmark::kMillisecond)

// Long entries: the pass over the contents is most of the time.
LOOKUP_PAIR_LONG(LongFullTextSimplified, "菩萨", kModeNormal, true);
LOOKUP_PAIR_LONG(LongFullTextMixed, "菩萨經", kModeNormal, true);

}  // namespace
}  // namespace mireth

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!mireth::g_dir.empty()) std::filesystem::remove_all(mireth::g_dir, ec);
  if (!mireth::g_long_dir.empty()) std::filesystem::remove_all(mireth::g_long_dir, ec);
  return 0;
}
