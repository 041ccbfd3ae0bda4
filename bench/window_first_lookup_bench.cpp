// The window's first title lookup after start against a repeated one, on 30
// dictionaries of 50000 short entries (300 with --large): each round starts
// a new window (its own catalogue, mappings and script converter), lets the
// warm-up run behind the shown window as a user's first seconds would, then
// times the first lookup and a second one of the same term. Also with the
// first lookup made at once after the window is shown (the warm-up still at
// work, cancelled by it) and with no title caches (lookups scan). Ratios are printed at the end;
// target: first within 1.3x the repeated one. A repeated lookup finds what
// it reads still in the processor's caches; so the term is also timed in
// windows where a lookup without hits came first: what any lookup of a new
// term costs, the floor a warm-up can reach without knowing the term.
// With --memory only the resident memory of full-text searches is measured.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "bench/dict_gen.h"
#include "dict/format.h"
#include "dict/title_cache.h"
#include "qt/main_window.h"
#include "qt/result_model.h"
#include "testing/temp_dir.h"

namespace {

using mireth::testing::TempDir;
using Clock = std::chrono::steady_clock;

void MakeCollection(const TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d%03d", i);
    const std::string folder = dir / name + "/";
    mireth::bench::DictBytes d = mireth::bench::MakeShortDict(50000, 1000 + i);
    const std::string ini = std::string("[Mireth]\nNAME=") + name + "\nINDEXFILE=d.idx\n" +
                            "TITLEFILE=d.tit\nNRFILE=d.nr\nSELECTED=1\n";
    for (mireth::Status s :
         {mireth::MakeDir(folder), mireth::WriteFileAtomic(folder + "d.ini", ini),
          mireth::WriteFileAtomic(folder + "d.idx", d.idx),
          mireth::WriteFileAtomic(folder + "d.tit", d.tit),
          mireth::WriteFileAtomic(folder + "d.nr", d.nr)})
      if (!s.ok()) std::abort();
  }
}

void WaitExposed(QWidget& w) {
  w.show();
  while (!w.windowHandle() || !w.windowHandle()->isExposed()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

long Faults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

double CpuMs() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Time {
  double wall = 0, cpu = 0;  // ms; cpu: the process's, every thread
  long faults = 0;           // page faults taken meanwhile
};

Time Lookup(mireth::qt::MainWindow& w, const std::string& term, int* rows) {
  w.SetTermText(term);
  const double c0 = CpuMs();
  const long f0 = Faults();
  const auto t0 = Clock::now();
  w.Form().BitBtn1Click();
  while (w.Form().SearchBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Time t{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), CpuMs() - c0,
         Faults() - f0};
  *rows = w.ResultRows()->rowCount();
  return t;
}

struct Figures {
  std::vector<double> first, repeated, first_cpu, repeated_cpu, first_faults, repeated_faults;
  std::vector<double> fresh, fresh_cpu;  // the term after another one, in a window of its own
  int rows = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// rounds windows, each: start, show, (wait for the warm-up), two lookups;
// then as many again that look up a term without hits before the term.
Figures Run(const TempDir& dir, const std::string& cache, bool warm, const std::string& term,
            int rounds) {
  Figures f;
  TempDir config;
  for (int r = 0; r < 2 * rounds; ++r) {
    mireth::qt::MainWindow w;
    mireth::app::StartOptions o{dir / "mireth", dir.path(), config / "Mireth.reg"};
    o.title_cache_dir = cache;
    if (!w.Start(o).ok()) std::abort();
    WaitExposed(w);
    if (warm) {
      // The warm-up starts once the loop is idle; a user types for longer
      // than it takes.
      const auto until = Clock::now() + std::chrono::seconds(120);
      while (Clock::now() < until && (!w.Form().warm_up() || !w.Form().warm_up()->Ended())) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    int rows = 0;
    if (r >= rounds) {
      (void)Lookup(w, "zzqx", &rows);
      const Time fresh = Lookup(w, term, &rows);
      f.fresh.push_back(fresh.wall);
      f.fresh_cpu.push_back(fresh.cpu);
      if (rows != f.rows) std::abort();
      w.close();
      continue;
    }
    const Time first = Lookup(w, term, &rows), again = Lookup(w, term, &f.rows);
    f.first.push_back(first.wall);
    f.first_cpu.push_back(first.cpu);
    f.repeated.push_back(again.wall);
    f.repeated_cpu.push_back(again.cpu);
    f.first_faults.push_back(static_cast<double>(first.faults));
    f.repeated_faults.push_back(static_cast<double>(again.faults));
    if (rows != f.rows) std::abort();
    w.close();
  }
  return f;
}

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

// Full-text searches in one window after its warm-up: what stays resident
// after each (target: within 64 MB of before it). The hit rows the list
// holds are counted in; the term without hits shows what the scan leaves.
void FullTextMemory(const TempDir& dir, const std::string& cache) {
  TempDir config;
  mireth::qt::MainWindow w;
  mireth::app::StartOptions o{dir / "mireth", dir.path(), config / "Mireth.reg"};
  o.title_cache_dir = cache;
  if (!w.Start(o).ok()) std::abort();
  WaitExposed(w);
  while (!w.Form().warm_up() || !w.Form().warm_up()->Ended()) QCoreApplication::processEvents();
  w.Form().SpeedButton6Click();  // full text on
  for (const std::string& term : {std::string("zzqx"), mireth::bench::kPusa}) {
    int rows = 0;
    const double before = ResidentMb();
    const Time t = Lookup(w, term, &rows);
    const double after = ResidentMb();
    std::printf(
        "  full text %-6s resident before %7.1f MB, after %7.1f MB: %+7.1f MB (%d rows, %.0f "
        "ms)\n",
        term == "zzqx" ? "zzqx" : "pusa", before, after, after - before, rows, t.wall);
  }
  w.close();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool large = false, memory_only = false;
  for (int i = 1; i < argc; ++i) {
    large = large || std::strcmp(argv[i], "--large") == 0;
    memory_only = memory_only || std::strcmp(argv[i], "--memory") == 0;
  }
  QApplication app(argc, argv);
  const int count = large ? 300 : 30;
  TempDir dir;
  MakeCollection(dir, count);
  const std::string cache = dir / "cache/";
  // Past the moment just-written files are left uncached; the first
  // window's warm-up then builds the caches, the later ones find them.
  std::this_thread::sleep_for(mireth::kCacheSettle * 2);
  if (memory_only) {
    FullTextMemory(dir, cache);
    return 0;
  }
  const std::string pusa = mireth::bench::kPusa;
  const int rounds = large ? 3 : 11;
  (void)Run(dir, cache, true, pusa, 1);

  struct Row {
    const char* name;
    Figures f;
  };
  std::vector<Row> rows;
  rows.push_back({"title caches, warm-up", Run(dir, cache, true, pusa, rounds)});
  rows.push_back({"title caches, at once", Run(dir, cache, false, pusa, rounds)});
  rows.push_back({"no caches, warm-up", Run(dir, "", true, pusa, rounds)});
  // A term with few hits: the lookup alone, without filling the list.
  const std::string rare = pusa + "\xB0\xA1";
  rows.push_back({"few rows, caches, warm-up", Run(dir, cache, true, rare, rounds)});
  rows.push_back({"few rows, no caches", Run(dir, "", true, rare, rounds)});
  std::printf(
      "%d dictionaries of 50000 entries, starts-with lookup, medians of %d windows (target: first "
      "within 1.3x repeated):\n",
      count, rounds);
  for (const Row& r : rows) {
    const double first = Median(r.f.first), again = Median(r.f.repeated);
    const double first_cpu = Median(r.f.first_cpu), again_cpu = Median(r.f.repeated_cpu);
    std::printf(
        "  %-26s wall: first %6.1f ms / repeated %6.1f ms = %.2fx   cpu: %6.1f / %6.1f ms = "
        "%.2fx (%d rows; page faults %.0f / %.0f)\n",
        r.name, first, again, first / again, first_cpu, again_cpu, first_cpu / again_cpu, r.f.rows,
        Median(r.f.first_faults), Median(r.f.repeated_faults));
    const double fresh = Median(r.f.fresh), fresh_cpu = Median(r.f.fresh_cpu);
    std::printf(
        "  %-26s wall: first %6.1f ms / after another term %6.1f ms = %.2fx   cpu: %6.1f / %6.1f "
        "ms = %.2fx\n",
        "", first, fresh, first / fresh, first_cpu, fresh_cpu, first_cpu / fresh_cpu);
  }
  FullTextMemory(dir, cache);
  return 0;
}
