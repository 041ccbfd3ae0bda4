// Layout of a long entry on the Qt canvas against QTextLayout laying out the
// same text at the same width, its growth with the text size, and the cost
// of painting one screen of a short and of a very long document. Ratios are
// printed at the end, from times measured in this run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include "base/gbk.h"
#include "docview/docview.h"
#include "docview/dvstyle.h"
#include "qt/gbk_qt.h"
#include "qt/qt_canvas.h"

namespace {

using mireth::docview::Rect;
using mireth::docview::TDocView;
using mireth::docview::TDVStyle;
using mireth::qt::QtCanvas;

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 600;
const char* const kFont = "WenQuanYi Micro Hei";

// A host with a fixed client area; the screen side does nothing.
class BenchHost : public mireth::docview::ViewHost {
 public:
  int ClientWidth() override { return kClientWidth; }
  int ClientHeight() override { return kClientHeight; }
  mireth::docview::Canvas& LayoutCanvas() override { return canvas; }
  void Invalidate(const Rect&) override {}
  void InvalidateAll() override {}
  void Update() override {}
  void ScrollContent(int, int) override {}
  void SetScrollBars(const mireth::docview::ScrollBarState&,
                     const mireth::docview::ScrollBarState&) override {}
  void SetCursorShape(mireth::docview::CursorShape) override {}
  void StartTimer(int) override {}
  void StopTimer() override {}
  void SetClipboardText(std::string_view) override {}
  QtCanvas canvas;
};

// Chinese text (level-one hanzi and full-width punctuation) with a Latin
// word now and then, cut to `bytes` on a character boundary.
std::string Entry(size_t bytes, unsigned seed = 1) {
  std::mt19937 rng(seed);
  const char* latin[] = {"Bodhisattva ", "sattva ", "prajna ", "nirvana ", "Mahayana "};
  std::string s;
  while (s.size() < bytes) {
    int r = rng() % 100;
    if (r < 4) {
      s += latin[rng() % 5];
    } else if (r < 10) {
      s += (r % 2) ? "\xA3\xAC" : "\xA1\xA3";  // ， 。
    } else {
      s.push_back(static_cast<char>(0xB0 + rng() % 40));
      s.push_back(static_cast<char>(0xA1 + rng() % 94));
    }
  }
  while (s.size() > bytes) s.pop_back();
  // A lead byte left alone at the end is dropped too.
  if (!s.empty() && mireth::gbk::IsCharStart(s, s.size() - 1) &&
      mireth::gbk::IsLead(static_cast<unsigned char>(s.back())))
    s.pop_back();
  return s;
}

void SetUpStyle(TDVStyle& style) {
  int content = style.AddTextStyle();
  style.TextStyles[content].FontName = kFont;
  style.TextStyles[content].Size = 12;
  style.Width = style.Height = 16;
}

// A view on the benchmark's host, styled as the window styles entries.
struct StyledView {
  StyledView() {
    SetUpStyle(style);
    v.SetStyle(&style);
  }
  BenchHost host;
  TDVStyle style;
  TDocView v{&host};
};

// Paints one screenful of the view into the image.
void PaintScreen(StyledView& s, QImage& img) {
  QPainter p(&img);
  s.host.canvas.SetPainter(&p);
  s.v.Paint(s.host.canvas, Rect{0, 0, kClientWidth, kClientHeight});
  s.host.canvas.SetPainter(nullptr);
}

void BM_LayoutQtCanvas(benchmark::State& state) {
  StyledView s;
  TDocView& v = s.v;
  v.AddTextFromNewLine(Entry(state.range(0)), 6);
  v.Format();  // warms the font and width caches, as a shown entry does
  for (auto _ : state) {
    v.Format();
    benchmark::DoNotOptimize(v.Pieces().data());
  }
  state.counters["pieces"] = static_cast<double>(v.Pieces().size());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutQtCanvas)
    ->Arg(16384)
    ->Arg(32767)
    ->Arg(65535)
    ->Arg(131070)
    ->Unit(benchmark::kMillisecond);

// A 64 KB Chinese entry as the renderer builds it, content split by
// highlighted keywords and brackets, laid out with Chinese line breaking
// (1) or without (0).
void BM_LayoutLineBreakRule(benchmark::State& state) {
  StyledView s;
  TDocView& v = s.v;
  v.SetLineBreakRule(state.range(0) != 0);
  const std::string text = Entry(65535);
  const std::string keyword = "\xB0\xE3\xC8\xF4";  // 般若
  size_t pos = 0;
  for (int k = 0; pos < text.size(); ++k) {
    size_t end = std::min(text.size(), pos + 300);
    while (end < text.size() && !mireth::gbk::IsCharStart(text, end)) ++end;
    std::string part = text.substr(pos, end - pos);
    if (k % 3 == 1) part = "\xA3\xA8" + part + "\xA3\xA9";  // （ ）
    v.AddText(part, 6);
    v.AddText(keyword, 3);
    pos = end;
  }
  v.Format();
  for (auto _ : state) {
    v.Format();
    benchmark::DoNotOptimize(v.Pieces().data());
  }
  state.counters["pieces"] = static_cast<double>(v.Pieces().size());
}
BENCHMARK(BM_LayoutLineBreakRule)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first entry shown after start: no widths are known yet.
void BM_LayoutQtCanvasCold(benchmark::State& state) {
  TDVStyle style;
  SetUpStyle(style);
  std::string text = Entry(state.range(0));
  for (auto _ : state) {
    BenchHost host;
    TDocView v(&host);
    v.SetStyle(&style);
    v.AddTextFromNewLine(text, 6);
    v.Format();
    benchmark::DoNotOptimize(v.Pieces().data());
  }
}
BENCHMARK(BM_LayoutQtCanvasCold)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_QTextLayout(benchmark::State& state) {
  BenchHost host;
  TDVStyle style;
  SetUpStyle(style);
  // The same font and line width as the view uses.
  host.canvas.SelectFont(kFont, 12, 0, mireth::docview::kDefaultCharset);
  QFont font = host.canvas.CurrentFont();
  QString text = mireth::qt::GbkToQString(Entry(state.range(0)));
  TDocView v(&host);
  v.SetStyle(&style);
  v.Format();
  const qreal width = v.TextWidth();
  int lines = 0;
  for (auto _ : state) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
    benchmark::DoNotOptimize(layout.boundingRect());
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_QTextLayout)->Arg(65535)->Unit(benchmark::kMillisecond);

// One screenful painted from the middle of a document of `screens` screens.
void BM_PaintScreen(benchmark::State& state) {
  StyledView s;
  TDocView& v = s.v;
  unsigned seed = 1;
  int paragraphs = 0;
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i, ++paragraphs) {
      v.AddTextFromNewLine(Entry(120, seed++), 6);
      v.Add(Entry(40, seed++), 4);
    }
    v.Format();
  };
  // Estimate from a few paragraphs, then top up to just past the target.
  const long target = state.range(0) * kClientHeight;
  add(2);
  add(static_cast<int>(target / std::max(1, v.TextHeight() / paragraphs)) - paragraphs);
  while (v.TextHeight() < target) add(1);
  v.SetVPos(v.GetVScrollMax() / 2);
  QImage img(kClientWidth + 1, kClientHeight + 1, QImage::Format_RGB32);
  for (auto _ : state) {
    PaintScreen(s, img);
  }
  state.counters["pieces"] = static_cast<double>(v.Pieces().size());
  state.counters["screens"] = static_cast<double>(v.TextHeight()) / kClientHeight;
}
BENCHMARK(BM_PaintScreen)->Arg(1)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One screenful of a one-screen document painted with each way the canvas
// has of drawing text: Qt's drawText (0), cached glyphs in runs (1), glyph
// coverage blended into the image (2, the default).
void BM_PaintTextDrawing(benchmark::State& state) {
  StyledView s;
  TDocView& v = s.v;
  unsigned seed = 1;
  while (v.TextHeight() < kClientHeight) {
    v.AddTextFromNewLine(Entry(120, seed++), 6);
    v.Add(Entry(40, seed++), 4);
    v.Format();
  }
  s.host.canvas.SetTextDrawing(static_cast<QtCanvas::TextDrawing>(state.range(0)));
  QImage img(kClientWidth + 1, kClientHeight + 1, QImage::Format_RGB32);
  for (auto _ : state) {
    PaintScreen(s, img);
  }
}
BENCHMARK(BM_PaintTextDrawing)
    ->Arg(static_cast<int>(QtCanvas::TextDrawing::kQt))
    ->Arg(static_cast<int>(QtCanvas::TextDrawing::kGlyphRuns))
    ->Arg(static_cast<int>(QtCanvas::TextDrawing::kBlend))
    ->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // With repetitions, the median stands for the benchmark.
      if (r.run_type == Run::RT_Iteration && !medians.count(r.run_name.str()))
        times[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians.insert(r.run_name.str());
        times[r.run_name.str()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Ratio(const char* what, const std::string& a, const std::string& b, double target) {
    auto ia = times.find(a), ib = times.find(b);
    if (ia == times.end() || ib == times.end() || ib->second.first <= 0 || ib->second.second <= 0)
      return;
    // CPU time is the steadier figure on a shared machine; both are shown.
    double real = ia->second.first / ib->second.first;
    double cpu = ia->second.second / ib->second.second;
    std::printf("%-55s cpu %6.3f  real %6.3f  (target <= %.2f) %s\n", what, cpu, real, target,
                cpu <= target ? "met" : "NOT MET");
  }
  std::map<std::string, std::pair<double, double>> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.Ratio("layout 65535 B: Qt canvas / QTextLayout", "BM_LayoutQtCanvas/65535",
                 "BM_QTextLayout/65535", 1.0);
  reporter.Ratio("layout 65535 B, cold caches: Qt canvas / QTextLayout",
                 "BM_LayoutQtCanvasCold/65535", "BM_QTextLayout/65535", 1.0);
  reporter.Ratio("linearity: layout 65535 B / 32767 B", "BM_LayoutQtCanvas/65535",
                 "BM_LayoutQtCanvas/32767", 2.2);
  reporter.Ratio("linearity: layout 131070 B / 65535 B", "BM_LayoutQtCanvas/131070",
                 "BM_LayoutQtCanvas/65535", 2.2);
  reporter.Ratio("paint one screen: 1000-screen doc / 1-screen doc", "BM_PaintScreen/1000",
                 "BM_PaintScreen/1", 1.2);
  reporter.Ratio("paint one screen: cached glyph runs / Qt's drawText", "BM_PaintTextDrawing/1",
                 "BM_PaintTextDrawing/0", 1.0);
  reporter.Ratio("paint one screen: blended coverage / cached glyph runs", "BM_PaintTextDrawing/2",
                 "BM_PaintTextDrawing/1", 1.0);
  reporter.Ratio("layout 64 KB entry: LineBreakRule on / off", "BM_LayoutLineBreakRule/1",
                 "BM_LayoutLineBreakRule/0", 1.2);
  benchmark::Shutdown();
  return 0;
}
