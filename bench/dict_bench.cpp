// Dictionary scans, opening and lookup memory against plain passes over the
// same bytes, measured in the same run. Each pair reports a ratio counter
// on the measured case ("x_baseline").
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "bench/cpu_clock.h"
#include "bench/dict_gen.h"
#include "dict/format.h"
#include "dict/fzd.h"

namespace mireth {
namespace {

// Entries in each generated dictionary; BM_LookupMemory also uses it to size the index records of
// its three dictionaries.
constexpr int kEntries = 50000;

// Realistic shape: titles of 2-12 Chinese characters, contents of 50-2000
// bytes of Chinese with some ASCII.
struct Generated {
  // Directory of the written files, with a trailing slash so file names can be appended directly.
  std::string dir;
  // The three files' bytes stay in memory as well, so the baselines pass over exactly the bytes
  // the dictionary reads from disk.
  std::string idx, tit, nr;
};

// Every character is two bytes, with a lead byte of 0xB0-0xD7 and a trail byte of 0xA1-0xFE, so
// the result is 2 * chars bytes and never holds a NUL or an ASCII byte.
std::string Hanzi(std::mt19937& rng, int chars) {
  std::string s;
  std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE);
  for (int i = 0; i < chars; ++i) {
    s += static_cast<char>(lead(rng));
    s += static_cast<char>(trail(rng));
  }
  return s;
}

// Builds each n once and caches it. The seed 42 + n makes every dictionary different but the same
// on every run. The returned reference stays valid because std::map never moves its nodes when
// later entries are inserted.
const Generated& Dict(int n) {
  static std::map<int, Generated> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Generated g;
  std::mt19937 rng(42 + n);
  std::uniform_int_distribution<int> tchars(2, 12), clen(50, 2000), ascii(0, 9);
  for (int i = 0; i < kEntries; ++i) {
    std::string title = Hanzi(rng, tchars(rng));
    std::string content;
    int want = clen(rng);
    // Content grows by 16-byte character runs or the 11-byte ASCII chunk until it reaches want, so
    // it can pass want by up to 15 bytes. For example, want 50 gives 16, 32, 48, then 64. At most
    // 2015 bytes, which still fits the 16-bit length.
    while (static_cast<int>(content.size()) < want) {
      if (ascii(rng) == 0)
        content += " sutra 123 ";
      else
        content += Hanzi(rng, 8);
    }
    // Offsets are taken before the texts are appended, so they point at this entry's first byte;
    // the lengths leave out the terminating NUL.
    AppendRecord(g.idx,
                 {static_cast<uint32_t>(g.tit.size()), static_cast<uint16_t>(title.size()),
                  static_cast<uint32_t>(g.nr.size()), static_cast<uint16_t>(content.size())});
    g.tit += title + '\0';
    g.nr += content + '\0';
  }
  char tmpl[] = "/tmp/mireth-bench-XXXXXX";
  g.dir = std::string(mkdtemp(tmpl)) + "/";
  // OpenDict and BM_Base_ReadIndexes spell the names as "d.idx", "d.tit" and "d.nr", so these
  // extension constants must produce those same names.
  for (auto [ext, bytes] : {std::pair{kIndexExt, &g.idx}, {kTitleExt, &g.tit}, {kNrExt, &g.nr}}) {
    // Aborting here stops later benchmarks from timing files that were never written.
    if (Status s = WriteFileAtomic(g.dir + "d" + ext, *bytes); !s.ok()) {
      std::fprintf(stderr, "dict_bench: %s\n", s.message().c_str());
      std::abort();
    }
  }
  return made.emplace(n, std::move(g)).first->second;
}

// Every call constructs a new Fzd from the files, so BM_Open20 times a real open each time.
std::unique_ptr<Fzd> OpenDict(int n) {
  const Generated& g = Dict(n);
  return std::make_unique<Fzd>(g.dir + "d.idx", g.dir + "d.tit", g.dir + "d.nr");
}

// A term that occurs nowhere: a character outside the generated range.
const std::string kMissing = "\xF0\xA1\xF0\xA2";

// Only baseline benchmarks fill this. Report finds a base only if its baseline already ran in this
// process, which is why each baseline is registered before its cases.
std::map<std::string, double> g_base;  // baseline seconds per iteration

// Seconds divided by baseline seconds. A scan of 3 ms against a 1 ms baseline reports
// x_memchr_titles = 3. With the baseline filtered out, no counter appears.
void Report(benchmark::State& st, const std::string& base, double seconds) {
  if (g_base.count(base)) st.counters["x_" + base] = seconds / g_base[base];
}

// Thread CPU time: on a shared machine wall time mostly measures the others.
using bench::CpuClock;
using bench::PerIter;

// Baseline: walk every title with memchr to its NUL.
void BM_Base_MemchrTitles(benchmark::State& st) {
  // Dict(0) is fetched before t0, so generating and writing the files is not timed.
  const std::string& t = Dict(0).tit;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    size_t n = 0;
    // Every title ends in a NUL, so memchr always finds one and n ends at kEntries.
    for (const char* p = t.data(); p < t.data() + t.size(); ++n)
      p = static_cast<const char*>(std::memchr(p, 0, t.data() + t.size() - p)) + 1;
    benchmark::DoNotOptimize(n);
  }
  g_base["memchr_titles"] = PerIter(st, CpuClock::now() - t0);
}

void BM_Base_MemmemTitles(benchmark::State& st) {
  const std::string& t = Dict(0).tit;
  auto t0 = CpuClock::now();
  for (auto _ : st)
    benchmark::DoNotOptimize(memmem(t.data(), t.size(), kMissing.data(), kMissing.size()));
  g_base["memmem_titles"] = PerIter(st, CpuClock::now() - t0);
}

void BM_Base_MemmemContents(benchmark::State& st) {
  const std::string& c = Dict(0).nr;
  auto t0 = CpuClock::now();
  for (auto _ : st)
    benchmark::DoNotOptimize(memmem(c.data(), c.size(), kMissing.data(), kMissing.size()));
  g_base["memmem_contents"] = PerIter(st, CpuClock::now() - t0);
}

// The dictionary is opened before t0, and only BeginScan is timed. The terms passed here never
// occur in the generated bytes.
void ScanCase(benchmark::State& st, uint8_t mode, bool full, const std::string& base,
              const std::string& term = kMissing) {
  auto d = OpenDict(0);
  int32_t pos = 0, max = 0;
  // The window's handler stores the two numbers; the bench pays the same.
  d->OnSearchProgress = [&](Fzd&, int32_t, int32_t p, int32_t m) {
    pos = p;
    max = m;
  };
  // The flag stays false for the whole run: the scan checks it but is never stopped.
  std::atomic<bool> stop{false};
  d->StopRequest = &stop;
  auto t0 = CpuClock::now();
  for (auto _ : st) benchmark::DoNotOptimize(d->BeginScan(term, mode, full));
  Report(st, base, PerIter(st, CpuClock::now() - t0));
  // Keeps the handler's stores observable so they are not optimised away.
  benchmark::DoNotOptimize(pos + max);
}

void BM_ScanNormal(benchmark::State& st) { ScanCase(st, kModeNormal, false, "memchr_titles"); }
void BM_ScanInclude(benchmark::State& st) { ScanCase(st, kModeInclude, false, "memmem_titles"); }
void BM_ScanFullText(benchmark::State& st) { ScanCase(st, kModeInclude, true, "memmem_contents"); }
// A Latin term with letters of the paragraph mark: contents are read as text.
void BM_ScanFullTextLatin(benchmark::State& st) {
  ScanCase(st, kModeInclude, true, "memmem_contents", "pxq");
}

constexpr int kOpenCount = 20;

void BM_Base_ReadIndexes(benchmark::State& st) {
  // Generates all twenty dictionaries before timing. BM_Open20 relies on this cache already being
  // filled; run alone, its first iteration would include generation.
  for (int i = 0; i < kOpenCount; ++i) Dict(i);
  auto t0 = CpuClock::now();
  for (auto _ : st)
    for (int i = 0; i < kOpenCount; ++i)
      benchmark::DoNotOptimize(ReadWholeFile(Dict(i).dir + "d.idx").ok());
  g_base["read_indexes"] = PerIter(st, CpuClock::now() - t0);
}

void BM_Open20(benchmark::State& st) {
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    // The temporary unique_ptr is destroyed at the end of each statement, so closing is timed
    // along with opening.
    for (int i = 0; i < kOpenCount; ++i) benchmark::DoNotOptimize(OpenDict(i)->Count());
  }
  Report(st, "read_indexes", PerIter(st, CpuClock::now() - t0));
}

// Heap held during a full-text lookup over three dictionaries, against the
// size of their index records.
void BM_LookupMemory(benchmark::State& st) {
  for (auto _ : st) {
    malloc_trim(0);
    // Heap bytes in use before the three dictionaries open; the peak below is measured against
    // this.
    size_t before = mallinfo2().uordblks;
    std::vector<std::unique_ptr<Fzd>> dicts;
    for (int i = 0; i < 3; ++i) dicts.push_back(OpenDict(i));
    size_t peak = 0;
    for (auto& d : dicts) {
      d->OnSearchProgress = [&](Fzd&, int32_t, int32_t, int32_t) {};
      // The term's two bytes fall inside the lead and trail ranges Hanzi draws from, so it can
      // have hits. Scanning continues until a negative result.
      for (int32_t r = d->BeginScan("\xB0\xA1", kModeInclude, true); r >= 0;
           r = d->ContinueScan()) {
        // Sampled after every hit so that memory held only during the scan is caught.
        size_t now = mallinfo2().uordblks;
        if (now > peak) peak = now;
      }
      size_t now = mallinfo2().uordblks;
      if (now > peak) peak = now;
    }
    // If the extra heap were exactly the three dictionaries' records, this would be 1 and
    // heap_extra_bytes would be 0.
    st.counters["heap_over_records"] =
        static_cast<double>(peak - before) / (3.0 * kEntries * kRecordSize);
    st.counters["heap_extra_bytes"] =
        static_cast<double>(peak - before) - 3.0 * kEntries * kRecordSize;
  }
}

// Short entries (the common shape): every hit collected, as a lookup does,
// against memmem counting every occurrence in the same bytes.
constexpr int kShortEntries = 41000;

struct ShortDict {
  bench::DictBytes bytes;
  std::string dir;
};

const ShortDict& Short() {
  // The static is initialised once, on first use; its files carry the prefix "s".
  static const ShortDict made = [] {
    ShortDict s;
    s.bytes = bench::MakeShortDict(kShortEntries, 1000);
    char tmpl[] = "/tmp/mireth-bench-XXXXXX";
    s.dir = std::string(mkdtemp(tmpl)) + "/";
    const bench::DictBytes& b = s.bytes;
    for (auto [ext, bytes] : {std::pair{kIndexExt, &b.idx}, {kTitleExt, &b.tit}, {kNrExt, &b.nr}}) {
      if (Status st = WriteFileAtomic(s.dir + "s" + ext, *bytes); !st.ok()) {
        std::fprintf(stderr, "dict_bench: %s\n", st.message().c_str());
        std::abort();
      }
    }
    return s;
  }();
  return made;
}

// Moving one byte past each hit counts overlapping occurrences: "aa" in "aaa" gives 2.
size_t MemmemAll(const std::string& hay, const std::string& term) {
  size_t hits = 0;
  const char* p = hay.data();
  const char* end = p + hay.size();
  while (const void* q = memmem(p, end - p, term.data(), term.size())) {
    ++hits;
    p = static_cast<const char*>(q) + 1;
  }
  return hits;
}

void BaseShort(benchmark::State& st, bool contents, const std::string& term,
               const std::string& name) {
  const std::string& hay = contents ? Short().bytes.nr : Short().bytes.tit;
  auto t0 = CpuClock::now();
  for (auto _ : st) benchmark::DoNotOptimize(MemmemAll(hay, term));
  g_base[name] = PerIter(st, CpuClock::now() - t0);
}

// The Fzd lives on the stack for this benchmark only. Every result up to a negative one is
// counted.
void ScanShort(benchmark::State& st, uint8_t mode, bool full, const std::string& term,
               const std::string& base) {
  const ShortDict& s = Short();
  Fzd d(s.dir + "s.idx", s.dir + "s.tit", s.dir + "s.nr");
  int32_t pos = 0, max = 0;
  d.OnSearchProgress = [&](Fzd&, int32_t, int32_t p, int32_t m) {
    pos = p;
    max = m;
  };
  std::atomic<bool> stop{false};
  d.StopRequest = &stop;
  size_t hits = 0;
  auto t0 = CpuClock::now();
  for (auto _ : st) {
    // Reset each iteration so the counter reports one pass, not a sum.
    hits = 0;
    for (int32_t r = d.BeginScan(term, mode, full); r >= 0; r = d.ContinueScan()) ++hits;
  }
  Report(st, base, PerIter(st, CpuClock::now() - t0));
  st.counters["hits"] = static_cast<double>(hits);
  benchmark::DoNotOptimize(pos + max);
}

// Each baseline shares its base name with the cases that follow it and is registered before them.
void BM_Base_Short_MemmemTitles(benchmark::State& st) {
  BaseShort(st, false, bench::kPusa, "short_titles");
}
void BM_Short_Normal(benchmark::State& st) {
  ScanShort(st, kModeNormal, false, bench::kPusa, "short_titles");
}
void BM_Short_Exact(benchmark::State& st) {
  ScanShort(st, kModeExact, false, bench::kPusa, "short_titles");
}
void BM_Short_Include(benchmark::State& st) {
  ScanShort(st, kModeInclude, false, bench::kPusa, "short_titles");
}
void BM_Base_Short_MemmemContentsLatin(benchmark::State& st) {
  BaseShort(st, true, bench::kLatin, "short_nr_latin");
}
void BM_Short_FullTextLatin(benchmark::State& st) {
  ScanShort(st, kModeNormal, true, bench::kLatin, "short_nr_latin");
}
void BM_Base_Short_MemmemContentsChinese(benchmark::State& st) {
  BaseShort(st, true, bench::kPusa, "short_nr_chinese");
}
void BM_Short_FullTextChinese(benchmark::State& st) {
  ScanShort(st, kModeNormal, true, bench::kPusa, "short_nr_chinese");
}
void BM_Base_Short_MemmemContentsNone(benchmark::State& st) {
  BaseShort(st, true, bench::kNowhere, "short_nr_none");
}
void BM_Short_FullTextNone(benchmark::State& st) {
  ScanShort(st, kModeNormal, true, bench::kNowhere, "short_nr_none");
}
// A term with the paragraph mark's letters and a line end: contents cannot be
// matched byte for byte.
void BM_Short_FullTextMarkup(benchmark::State& st) {
  // Reported against the "nirvana" contents baseline, a term of similar length.
  ScanShort(st, kModeNormal, true, "/P\r\n", "short_nr_none");
}

// A full-text term holding one character GBK lacks, searched as its glyph
// code, against a GBK term of the same byte length; both timed in every
// iteration, "ratio" the first over the second.
void BM_Short_FullTextCodeVsGbk(benchmark::State& st) {
  const ShortDict& s = Short();
  Fzd d(s.dir + "s.idx", s.dir + "s.tit", s.dir + "s.nr");
  // Nine bytes of code plus one two-byte character make 11; kPusa + kPusa + two bytes + "a" is
  // also 11.
  const std::string code_term = "[U+2000B]" + bench::kPusa.substr(0, 2);  // 11 bytes
  const std::string gbk_term = bench::kPusa + bench::kPusa + "\xB7\xF0" + "a";
  // Lengths that differed would make the ratio compare unlike work.
  if (code_term.size() != gbk_term.size()) std::abort();
  CpuClock::duration code_t{}, gbk_t{};
  size_t hits = 0;
  for (auto _ : st) {
    // Both terms are timed within the same iteration, so a change in machine load affects both
    // sides alike.
    auto t0 = CpuClock::now();
    for (int32_t r = d.BeginScan(code_term, kModeNormal, true); r >= 0; r = d.ContinueScan())
      ++hits;
    auto t1 = CpuClock::now();
    for (int32_t r = d.BeginScan(gbk_term, kModeNormal, true); r >= 0; r = d.ContinueScan()) ++hits;
    auto t2 = CpuClock::now();
    code_t += t1 - t0;
    gbk_t += t2 - t1;
  }
  // For example, 6 ms for the code term and 4 ms for the GBK term give 1.5.
  st.counters["ratio"] =
      std::chrono::duration<double>(code_t).count() / std::chrono::duration<double>(gbk_t).count();
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Short_FullTextCodeVsGbk);

BENCHMARK(BM_Base_Short_MemmemTitles);
BENCHMARK(BM_Short_Normal);
BENCHMARK(BM_Short_Exact);
BENCHMARK(BM_Short_Include);
BENCHMARK(BM_Base_Short_MemmemContentsLatin);
BENCHMARK(BM_Short_FullTextLatin);
BENCHMARK(BM_Base_Short_MemmemContentsChinese);
BENCHMARK(BM_Short_FullTextChinese);
BENCHMARK(BM_Base_Short_MemmemContentsNone);
BENCHMARK(BM_Short_FullTextNone);
BENCHMARK(BM_Short_FullTextMarkup);

BENCHMARK(BM_Base_MemchrTitles);
BENCHMARK(BM_ScanNormal);
BENCHMARK(BM_Base_MemmemTitles);
BENCHMARK(BM_ScanInclude);
// Full-text passes over all contents are long enough to be shown in milliseconds.
BENCHMARK(BM_Base_MemmemContents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFullText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFullTextLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base_ReadIndexes);
BENCHMARK(BM_Open20);
// Runs a single iteration; the counters describe that one open-and-scan.
BENCHMARK(BM_LookupMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mireth

BENCHMARK_MAIN();
