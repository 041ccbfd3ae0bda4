// Core costs of the document view on the fixed-width fake canvas:
// - painting one screenful of a long document must not depend on its
//   length (the first piece is found by bisection): 1000 screens vs 1;
// - layout must be linear: twice the text at most 2.2 times the time, for
//   every shape of document: one long entry, many short lines, words longer
//   than a line (every piece cut, the whole line scanned for a break), and
//   Chinese text whose second bytes look like ASCII punctuation.
// Ratios are printed after the run, against baselines of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "docview/docview.h"
#include "testing/fake_canvas.h"

namespace {

using mireth::docview::Rect;
using mireth::docview::TDocView;
using mireth::docview::TDVStyle;
using mireth::testing::FakeHost;

constexpr int kClientW = 600, kClientH = 400;

// Mixed Chinese and Latin text, as entries are.
std::string EntryText(size_t bytes) {
  const std::string chunk =
      "\xC6\xD0\xC8\xF8\xB5\xC0\xD6\xD0\xCE\xC4 prajna paramita "
      "\xB0\xE3\xC8\xF4\xB2\xA8\xC2\xDE\xC3\xDB "
      "\xB6\xE0\xD0\xC4\xBE\xAD, ";
  std::string s;
  while (s.size() + chunk.size() <= bytes) s += chunk;
  while (s.size() < bytes) s += 'a';
  return s;
}

struct Doc {
  explicit Doc(int screens) : host(kClientW, kClientH), view(&host) {
    host.canvas.record = false;
    view.SetStyle(&style);
    // About one screen per 25 lines of 13 pixels, a jump now and then.
    for (int i = 0; i < screens * 31; ++i) {
      view.AddFromNewLine(EntryText(80), 0);
      if (i % 7 == 0) view.Add("see also", 4);
    }
    view.Format();
  }
  FakeHost host;
  TDVStyle style;
  TDocView view;
};

void BM_PaintScreen(benchmark::State& state) {
  Doc doc(static_cast<int>(state.range(0)));
  doc.view.SetVPos(doc.view.GetVScrollMax() / 2);
  mireth::testing::FakeCanvas canvas;
  canvas.record = false;
  for (auto _ : state) {
    doc.view.Paint(canvas, Rect{0, 0, kClientW, kClientH});
    benchmark::ClobberMemory();
  }
  state.counters["draws"] =
      static_cast<double>(canvas.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintScreen)->Arg(1)->Arg(1000);

void BM_LayoutEntry(benchmark::State& state) {
  FakeHost host(kClientW, kClientH);
  host.canvas.record = false;
  TDVStyle style;
  TDocView view(&host);
  view.SetStyle(&style);
  view.AddText(EntryText(static_cast<size_t>(state.range(0))), 0);
  for (auto _ : state) {
    view.Format();
    benchmark::DoNotOptimize(view.Pieces().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LayoutEntry)->Arg(65535)->Arg(131070);

enum Shape { kShortLines, kLongWords, kGbkTraps };

// About 64 KiB of document per unit of scale.
void BuildShape(TDocView& view, Shape shape, int scale) {
  switch (shape) {
    case kShortLines:
      // Result-list sized lines, each its own item, a jump on every fifth.
      for (int i = 0; i < scale * 2000; ++i) {
        view.AddFromNewLine(EntryText(8 + i % 40), 0);
        if (i % 5 == 0) view.Add("see", 4);
      }
      break;
    case kLongWords: {
      // Transliterated Sanskrit runs without spaces, longer than a line.
      std::string word(150, 'a');
      for (int i = 0; i < 150; i += 7) word[i] = static_cast<char>('b' + i % 20);
      std::string text;
      while (text.size() < 65536u * scale) text += word + ' ';
      view.AddText(text, 0);
      break;
    }
    case kGbkTraps: {
      // Second bytes 0x40 '@', 0x5C '\\', 0x7C '|', 0x5B '[' in two-byte characters.
      const std::string chunk =
          "\x81\x40\x95\x5C\xB0\x7C\xC4\x5B\xD6\xD0"
          "abc\x81\x5C ";
      std::string text;
      while (text.size() < 65536u * scale) text += chunk;
      view.AddText(text, 0);
      break;
    }
  }
}

void BM_LayoutShape(benchmark::State& state) {
  FakeHost host(kClientW, kClientH);
  host.canvas.record = false;
  TDVStyle style;
  TDocView view(&host);
  view.SetStyle(&style);
  BuildShape(view, static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    view.Format();
    benchmark::DoNotOptimize(view.Pieces().data());
  }
  state.counters["pieces"] = static_cast<double>(view.Pieces().size());
}
BENCHMARK(BM_LayoutShape)->ArgsProduct({{kShortLines, kLongWords, kGbkTraps}, {1, 2}});

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& rep, const char* what, const std::string& a,
                const std::string& b, double limit) {
  auto ia = rep.times.find(a), ib = rep.times.find(b);
  if (ia == rep.times.end() || ib == rep.times.end() || ia->second <= 0) return;
  double ratio = ib->second / ia->second;
  std::printf("%s: %.3f (limit %.2f) %s\n", what, ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Painting: 1000 screens against 1; the same work within noise.
  PrintRatio(rep, "paint 1000 screens / 1 screen", "BM_PaintScreen/1", "BM_PaintScreen/1000", 1.2);
  PrintRatio(rep, "layout 2x text / 1x text", "BM_LayoutEntry/65535", "BM_LayoutEntry/131070", 2.2);
  const char* shapes[] = {"short lines", "long words", "GBK traps"};
  for (int s = 0; s < 3; ++s) {
    const std::string base = "BM_LayoutShape/" + std::to_string(s) + "/";
    PrintRatio(rep, (std::string("layout 2x / 1x, ") + shapes[s]).c_str(), base + "1", base + "2",
               2.2);
  }
  benchmark::Shutdown();
  return 0;
}
