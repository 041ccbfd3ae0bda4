// The user-dictionary commands of the window against their cores, measured
// in the same iteration on the same data:
// - an import of 50000 entries through the window's command (progress
//   window shown, events handled while it runs) against the same import
//   as `mireth-cli import` runs it (the core call, no window);
// - browsing a slice of 5000 entries into the result list against filling
//   that list's model directly with the same rows (read from the same
//   dictionary), both painted once.
// Each runs on every shape of data users have: many short entries, long
// ones, and GBK text whose second bytes look like ASCII ('@', '\', '|' ...)
// next to tags, bilingual entries and trailing blanks. Ratios are printed
// at the end; the "ratio" counter is the figure per shape.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "app/user_dict_commands.h"
#include "base/file.h"
#include "dict/format.h"
#include "dict/fzd.h"
#include "qt/main_window.h"
#include "qt/result_model.h"
#include "testing/temp_dir.h"
#include "userdict/import.h"

namespace {

using mireth::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kImportEntries = 50000;
constexpr int kSlice = 5000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of this thread, where both imports run: the disk's syncs, which
// vary from run to run, are left out of it.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A common character: lead B0-D6, trail A1-FE.
void Hanzi(std::string& s, std::mt19937& rng, int n) {
  for (int i = 0; i < n; ++i) {
    s.push_back(static_cast<char>(0xB0 + rng() % 39));
    s.push_back(static_cast<char>(0xA1 + rng() % 94));
  }
}
// A character whose second byte is printable ASCII: lead 81-A0, trail 40-7E.
void Trap(std::string& s, std::mt19937& rng, int n) {
  static const char kTrails[] = "@\\|[]^_`{}~AZaz";
  for (int i = 0; i < n; ++i) {
    s.push_back(static_cast<char>(0x81 + rng() % 32));
    s.push_back(kTrails[rng() % (sizeof kTrails - 1)]);
  }
}

enum Shape { kShort, kLong, kTraps, kShapes };
const char* kShapeNames[] = {"short", "long", "gbk_traps"};

std::string Title(Shape shape, std::mt19937& rng, int i) {
  std::string t;
  switch (shape) {
    case kShort:
      Hanzi(t, rng, 1 + static_cast<int>(rng() % 4));
      break;
    case kLong:
      Hanzi(t, rng, 6 + static_cast<int>(rng() % 20));
      t += " Mahaprajnaparamita " + std::to_string(i);
      Hanzi(t, rng, 10 + static_cast<int>(rng() % 30));
      break;
    case kTraps:
      Trap(t, rng, 1 + static_cast<int>(rng() % 3));
      Hanzi(t, rng, 1);
      Trap(t, rng, 1 + static_cast<int>(rng() % 3));
      break;
    case kShapes:
      break;
  }
  return t;
}

std::string Content(Shape shape, std::mt19937& rng) {
  std::string c;
  size_t want = shape == kShort  ? 20 + rng() % 50
                : shape == kLong ? 600 + rng() % 1500
                                 : 60 + rng() % 200;
  while (c.size() < want) {
    switch (rng() % 6) {
      case 0:
        c += " sutra 12 ";
        break;
      case 1:
        c += "\r\n";
        break;
      case 2:
        if (shape == kTraps) {
          Trap(c, rng, 4);
          break;
        }
        [[fallthrough]];
      default:
        Hanzi(c, rng, 8);
    }
  }
  if (shape == kTraps) c += "  \r\n";  // trailing blanks the import cuts
  return c;
}

struct Source {
  std::string path;
  size_t bytes = 0;
};

const Source& ImportSource(Shape shape) {
  static std::map<Shape, Source> made;
  static TempDir* dir = new TempDir;
  auto it = made.find(shape);
  if (it != made.end()) return it->second;
  std::mt19937 rng(11 + shape);
  std::string text = "source of the benchmark\r\n";
  int written = 0;
  for (int i = 0; written < kImportEntries; ++i) {
    text += "<#BLOCK>";
    // One in ten is bilingual (two records) in the trap shape.
    if (shape == kTraps && i % 10 == 0 && written + 2 <= kImportEntries) {
      text += "item " + std::to_string(i) + "<#HZ>";
      written += 2;
    } else {
      written += 1;
    }
    text += Title(shape, rng, i);
    text += "\r\n<#NR>";
    text += Content(shape, rng);
    text += "\r\n\r\n";
  }
  text += "<#BLOCK><#NR>";
  Source s{*dir / (std::string(kShapeNames[shape]) + ".txt"), text.size()};
  if (!mireth::WriteFileAtomic(s.path, text).ok()) std::abort();
  return made[shape] = s;
}

void EmptyFiles(const std::string& base) {
  for (const char* ext : {mireth::kIndexExt, mireth::kTitleExt, mireth::kNrExt})
    if (!mireth::File::Create(base + ext).ok()) std::abort();
}

void WaitExposed(QWidget& w) {
  w.show();
  while (!w.windowHandle() || !w.windowHandle()->isExposed()) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

std::map<std::string, double> g_ratio;

void BM_Import(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const Source& src = ImportSource(shape);
  (void)mireth::ReadWholeFile(src.path);  // in the page cache for both

  TempDir data, config, cli;
  mireth::qt::MainWindow w;
  w.message_sink = [](const QString&, bool) {};
  mireth::app::StartOptions o{data / "mireth", data.path(), config / "Mireth.reg"};
  if (!w.Start(o).ok()) std::abort();
  WaitExposed(w);
  w.UserDicts().CreateDictionary("win");
  mireth::Fzd& win = *w.Form().catalogue().Dictionaries().at(0);
  const std::string win_base = data / "win/win";

  double cli_ms = 0, win_ms = 0, cli_cpu = 0, win_cpu = 0;
  int round = 0;
  for (auto _ : state) {
    auto cli_import = [&] {
      EmptyFiles(cli / "d");
      mireth::Fzd direct(cli / "d.idx", cli / "d.tit", cli / "d.nr");
      auto t0 = Clock::now();
      double c0 = CpuMs();
      int32_t records = mireth::ImportTaggedText(direct, src.path).records_added;
      cli_cpu += CpuMs() - c0;
      cli_ms += Ms(Clock::now() - t0);
      return records;
    };
    auto window_import = [&] {
      win.CloseFiles();
      EmptyFiles(win_base);
      (void)win.OpenFiles();
      auto t0 = Clock::now();
      double c0 = CpuMs();
      w.UserDicts().ImportTaggedText(win, src.path);
      win_cpu += CpuMs() - c0;
      auto t = Clock::now() - t0;
      win_ms += Ms(t);
      state.SetIterationTime(std::chrono::duration<double>(t).count());
    };
    // Turn about, so neither always meets the other's writes still being
    // flushed to the disk.
    int32_t records = 0;
    if (round++ % 2 == 0) {
      records = cli_import();
      window_import();
    } else {
      window_import();
      records = cli_import();
    }
    if (records != kImportEntries || win.Count() != kImportEntries) {
      state.SkipWithError("import incomplete");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cli_ms"] = cli_ms / n;
  state.counters["window_ms"] = win_ms / n;
  state.counters["ratio"] = win_ms / cli_ms;
  state.counters["cpu_ratio"] = win_cpu / cli_cpu;

  state.counters["cli_cpu_ms"] = cli_cpu / n;
  state.counters["window_cpu_ms"] = win_cpu / n;
  state.counters["MB"] = static_cast<double>(src.bytes) / 1e6;
  g_ratio[std::string("import ") + kShapeNames[shape]] = win_ms / cli_ms;
  g_ratio[std::string("import ") + kShapeNames[shape] + " (CPU time)"] = win_cpu / cli_cpu;
  w.close();
}
BENCHMARK(BM_Import)
    ->DenseRange(0, kShapes - 1)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_BrowseSlice(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  TempDir data, config;
  {
    std::mt19937 rng(21 + shape);
    std::string idx, tit, nr;
    for (int i = 0; i < kSlice; ++i) {
      std::string title = Title(shape, rng, i), content = Content(shape, rng);
      mireth::AppendRecord(
          idx, {static_cast<uint32_t>(tit.size()), static_cast<uint16_t>(title.size()),
                static_cast<uint32_t>(nr.size()), static_cast<uint16_t>(content.size())});
      tit += title + std::string(1, '\0');
      nr += content + std::string(1, '\0');
    }
    if (!mireth::MakeDir(data / "d").ok()) std::abort();
    for (const auto& [ext, bytes] : {std::pair{".idx", &idx}, {".tit", &tit}, {".nr", &nr}})
      if (!mireth::WriteFileAtomic(data / ("d/d" + std::string(ext)), *bytes).ok()) std::abort();
    if (!mireth::WriteFileAtomic(data / "d/d.ini",
                                 "[Mireth]\r\nNAME=d\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                 "NRFILE=d.nr\r\nSELECTED=0\r\n")
             .ok())
      std::abort();
  }
  mireth::qt::MainWindow w;
  mireth::app::StartOptions o{data / "mireth", data.path(), config / "Mireth.reg"};
  if (!w.Start(o).ok()) std::abort();
  WaitExposed(w);
  mireth::Fzd& d = *w.Form().catalogue().Dictionaries().at(0);

  // The baseline fills the same list's model directly, so both pay for the
  // same painting.
  mireth::qt::ResultModel& model = *w.ResultRows();

  double direct_ms = 0, browse_ms = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<mireth::app::ResultRow> rows;
    rows.reserve(kSlice);
    for (int32_t i = 0; i < d.Count(); ++i)
      rows.push_back({d.GetTitle(i), d.ZdName, mireth::EncodeHitRef({d.Index, i})});
    model.Clear();
    model.Append(std::move(rows));
    QCoreApplication::processEvents();
    auto t1 = Clock::now();
    if (model.rowCount() != kSlice) {
      state.SkipWithError("list not filled");
      break;
    }
    w.UserDicts().BrowseDictionary(d);
    QCoreApplication::processEvents();
    auto t2 = Clock::now();
    if (model.rowCount() != kSlice) {
      state.SkipWithError("list not filled");
      break;
    }
    direct_ms += Ms(t1 - t0);
    browse_ms += Ms(t2 - t1);
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = direct_ms / n;
  state.counters["browse_ms"] = browse_ms / n;
  state.counters["ratio"] = browse_ms / direct_ms;
  g_ratio[std::string("browse ") + kShapeNames[shape]] = browse_ms / direct_ms;
  w.close();
}
BENCHMARK(BM_BrowseSlice)
    ->DenseRange(0, kShapes - 1)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, ratio] : g_ratio) {
    const bool import = name.rfind("import", 0) == 0;
    std::printf("%s: window / %s = %.2fx (target <= %s)\n", name.c_str(),
                import ? "mireth-cli import" : "direct model fill", ratio, import ? "1.2x" : "2x");
  }
  return 0;
}
