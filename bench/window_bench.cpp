// The window's start-up and its result list. Start-up with 20 dictionaries of
// 50000 short entries is compared with what it is made of: the same
// catalogue load that `mireth-cli list` does, plus an empty Qt window shown
// on the same platform. A search that lists 50000 hits is compared with
// filling the same model directly, and the longest time the main loop was
// held during that search is reported. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "base/file.h"
#include "dict/catalogue.h"
#include "dict/format.h"
#include "qt/main_window.h"
#include "qt/result_model.h"
#include "qt/result_table.h"
#include "testing/temp_dir.h"

namespace {

using mireth::testing::TempDir;

constexpr int kDictionaries = 20;
constexpr int kEntries = 50000;

// Short entries as most dictionaries hold them: a title of 1-6 characters,
// a reading and a few glosses, full-width punctuation, a trap pair whose
// second byte is a letter now and then.
std::vector<std::pair<std::string, std::string>> ShortEntries(int n, unsigned seed,
                                                              const std::string& prefix) {
  std::mt19937 rng(seed);
  std::vector<std::pair<std::string, std::string>> e;
  e.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string title = prefix;
    int chars = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < chars; ++c) {
      title.push_back(static_cast<char>(0xB0 + rng() % 40));
      title.push_back(static_cast<char>(0xA1 + rng() % 94));
    }
    std::string content = "pu2 sa4 /Bodhisattva/ \xA3\xAC";
    if (rng() % 10 == 0) content += "\xA8\x43";
    while (content.size() < 40 + rng() % 60) content += "gloss/";
    e.emplace_back(std::move(title), std::move(content));
  }
  return e;
}

void AddDict(const TempDir& dir, const std::string& folder,
             const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string d = dir / folder;
  if (!mireth::MakeDir(d).ok()) std::abort();
  std::string idx, tit, nr;
  for (const auto& [title, content] : entries) {
    mireth::AppendRecord(idx,
                         {static_cast<uint32_t>(tit.size()), static_cast<uint16_t>(title.size()),
                          static_cast<uint32_t>(nr.size()), static_cast<uint16_t>(content.size())});
    tit += title + std::string(1, '\0');
    nr += content + std::string(1, '\0');
  }
  for (const auto& [ext, bytes] : {std::pair{".idx", &idx}, {".tit", &tit}, {".nr", &nr}})
    if (!mireth::WriteFileAtomic(d + "/d" + ext, *bytes).ok()) std::abort();
  if (!mireth::WriteFileAtomic(d + "/d.ini", "[Mireth]\r\nNAME=" + folder +
                                                 "\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                                 "NRFILE=d.nr\r\nSELECTED=1\r\n")
           .ok())
    std::abort();
}

const TempDir& Collection() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    for (int i = 0; i < kDictionaries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "d%02d", i);
      AddDict(*d, name, ShortEntries(kEntries, static_cast<unsigned>(i + 1), ""));
    }
    return d;
  }();
  return *dir;
}

// One dictionary whose every title starts with "t": 50000 hits.
const TempDir& HitsFolder() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    AddDict(*d, "hits", ShortEntries(kEntries, 7, "t"));
    return d;
  }();
  return *dir;
}

void WaitExposed(QWidget& w) {
  w.show();
  while (!w.windowHandle() || !w.windowHandle()->isExposed()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

std::map<std::string, double> g_ns;  // mean time per iteration, by name

void Record(benchmark::State& state, const char* name, double total_ns) {
  if (state.iterations() > 0) g_ns[name] = total_ns / static_cast<double>(state.iterations());
}

double Now() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_CatalogueLoad(benchmark::State& state) {
  const TempDir& dir = Collection();
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    mireth::Catalogue cat(dir.path());
    (void)cat.LoadCatalogue();
    benchmark::DoNotOptimize(cat.Dictionaries().size());
    total += Now() - t0;
  }
  Record(state, "catalogue", total);
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

void BM_EmptyQtWindow(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    {
      QMainWindow w;
      w.resize(734, 455);
      WaitExposed(w);
    }
    total += Now() - t0;
  }
  Record(state, "empty_window", total);
}
BENCHMARK(BM_EmptyQtWindow)->Unit(benchmark::kMillisecond);

void BM_WindowStart(benchmark::State& state) {
  const TempDir& dir = Collection();
  TempDir config;
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    {
      mireth::qt::MainWindow w;
      mireth::app::StartOptions o{dir / "mireth", dir.path(), config / "Mireth.reg"};
      if (!w.Start(o).ok()) std::abort();
      WaitExposed(w);
      w.close();
    }
    total += Now() - t0;
  }
  Record(state, "window_start", total);
}
BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);

// The scan alone, as the search thread runs it, without the list.
void BM_ScanOnly(benchmark::State& state) {
  mireth::Catalogue cat(HitsFolder().path());
  (void)cat.LoadCatalogue();
  mireth::Fzd& d = *cat.Dictionaries().at(0);
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    int hits = 0;
    for (int32_t h = d.BeginScan("t", 0, false); h >= 0; h = d.ContinueScan()) ++hits;
    if (hits != kEntries) std::abort();
    total += Now() - t0;
  }
  Record(state, "scan", total);
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

// The same rows read from the dictionary and put into the model at once,
// on the main thread, without a search.
void BM_FillModelDirect(benchmark::State& state) {
  mireth::Catalogue cat(HitsFolder().path());
  (void)cat.LoadCatalogue();
  mireth::Fzd& d = *cat.Dictionaries().at(0);
  double total = 0;
  for (auto _ : state) {
    mireth::qt::ResultTable view;  // the window's list
    mireth::qt::ResultModel model;
    view.setModel(&model);
    WaitExposed(view);
    double t0 = Now();
    std::vector<mireth::app::ResultRow> rows;
    for (int32_t i = 0; i < d.Count(); ++i)
      rows.push_back({d.GetTitle(i), d.ZdName, mireth::EncodeHitRef({0, i})});
    model.Append(std::move(rows));
    QCoreApplication::processEvents();
    total += Now() - t0;
  }
  Record(state, "fill_direct", total);
}
BENCHMARK(BM_FillModelDirect)->Unit(benchmark::kMillisecond);

void BM_FillBySearch(benchmark::State& state) {
  TempDir config;
  mireth::qt::MainWindow w;
  mireth::app::StartOptions o{HitsFolder() / "mireth", HitsFolder().path(), config / "Mireth.reg"};
  if (!w.Start(o).ok()) std::abort();
  WaitExposed(w);
  double total = 0, longest = 0;
  for (auto _ : state) {
    // A 1 ms timer ticks whenever the main loop is free: the longest gap
    // between ticks is the longest time the window could not respond. The
    // loop sleeps between events, as the window's does.
    QElapsedTimer clock;
    qint64 last = 0, gap = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      qint64 now = clock.nsecsElapsed();
      gap = std::max(gap, now - last);
      last = now;
      if (!w.Form().SearchBusy()) loop.quit();
    });
    w.SetTermText("t");
    double t0 = Now();
    clock.start();
    tick.start();
    w.Form().BitBtn1Click();
    loop.exec();
    total += Now() - t0;
    tick.stop();
    longest = std::max(longest, static_cast<double>(gap));
    if (w.ResultRows()->rowCount() != kEntries) std::abort();
  }
  state.counters["longest_slice_ms"] = longest / 1e6;
  Record(state, "fill_search", total);
  g_ns["longest_slice"] = longest;
  w.close();
}
BENCHMARK(BM_FillBySearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto get = [](const char* k) { return g_ns.count(k) ? g_ns[k] : 0.0; };
  double base = get("catalogue") + get("empty_window");
  if (base > 0)
    std::printf(
        "start-up: window %.1f ms / (catalogue %.1f ms + empty window %.1f ms) = %.2fx"
        " (target <= 1.5x)\n",
        get("window_start") / 1e6, get("catalogue") / 1e6, get("empty_window") / 1e6,
        get("window_start") / base);
  if (get("fill_direct") > 0)
    std::printf(
        "50000 hits: search into the list %.1f ms / direct fill %.1f ms = %.2fx"
        " (target <= 2x); longest main-loop slice %.1f ms (target <= 50 ms)\n",
        get("fill_search") / 1e6, get("fill_direct") / 1e6, get("fill_search") / get("fill_direct"),
        get("longest_slice") / 1e6);
  return 0;
}
