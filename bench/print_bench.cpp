// Paginating an entry for an A4 page must cost little beyond laying it out:
// FormatPages (layout on the printer canvas, then cutting into pages) is
// measured against one layout of the same entry at the page's text width,
// on the fixed-width fake canvas at 600 dpi, for every shape of entry: one
// long mixed paragraph, many short lines, words longer than a line, Chinese
// text whose second bytes look like ASCII ('\', '|', '@', '['), and lines
// raised by glyphs. The ratio is printed after the run; limit 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "docview/docview.h"
#include "docview/print.h"
#include "testing/fake_canvas.h"

namespace {

using mireth::docview::Canvas;
using mireth::docview::TDocView;
using mireth::docview::TDVPrint;
using mireth::docview::TDVStyle;
using mireth::testing::FakeCanvas;
using mireth::testing::FakeHost;
using mireth::testing::FakePicture;

constexpr size_t kEntryBytes = 65535;
// A4 at 600 dpi, the printable area of a usual printer (about 4.2 mm
// lost on each side).
constexpr int kPageW = 4760, kPageH = 6814;
constexpr double kPageWmm = 201.5, kPageHmm = 288.5;

class BenchPrinter : public mireth::docview::PrinterPort {
 public:
  BenchPrinter() {
    canvas.device_ppi = 600;
    canvas.record = false;
  }
  int PageWidthPx() override { return kPageW; }
  int PageHeightPx() override { return kPageH; }
  double PageWidthMM() override { return kPageWmm; }
  double PageHeightMM() override { return kPageHmm; }
  Canvas& MeasureCanvas() override { return canvas; }
  bool CanCopy() override { return true; }
  int Copies() override { return 1; }
  void SetCopies(int) override {}
  void SetTitle(const std::string&) override {}
  mireth::Status BeginDoc() override { return mireth::Status::Ok(); }
  mireth::Status NewPage() override { return mireth::Status::Ok(); }
  mireth::Status EndDoc() override { return mireth::Status::Ok(); }
  Canvas& PageCanvas() override { return canvas; }
  FakeCanvas canvas;
};

enum Shape { kMixed, kShortLines, kLongWords, kGbkTraps, kGlyphLines, kShapeCount };
const char* kShapeNames[] = {"mixed paragraph", "short lines", "long words", "GBK traps",
                             "glyph lines"};

FakePicture glyph(16, 16, "g");

// About kEntryBytes of text in the given shape.
void FillEntry(TDocView& v, Shape shape) {
  const std::string mixed =
      "\xC6\xD0\xC8\xF8\xB5\xC0\xD6\xD0\xCE\xC4 prajna paramita "
      "\xB0\xE3\xC8\xF4\xB2\xA8\xC2\xDE\xC3\xDB \xB6\xE0\xD0\xC4\xBE\xAD, ";
  // Two-byte characters whose second byte is '\', '|', '@' or '['.
  const std::string traps = "\x95\x5C\x81\x7C\x81\x40\x95\x5B\xC5\x5C";
  size_t n = 0;
  auto add_line = [&](const std::string& s) {
    v.AddFromNewLine(s, 0);
    n += s.size();
  };
  switch (shape) {
    case kMixed: {
      std::string s;
      while (s.size() + mixed.size() <= kEntryBytes) s += mixed;
      v.AddFromNewLine(s, 0);
      break;
    }
    case kShortLines:
      while (n < kEntryBytes) add_line("\xC6\xD0\xC8\xF8 " + std::to_string(n));
      break;
    case kLongWords:
      while (n < kEntryBytes) add_line(std::string(400, 'w') + " " + std::string(300, 'x'));
      break;
    case kGbkTraps: {
      std::string s;
      while (s.size() + traps.size() <= kEntryBytes) s += traps;
      v.AddFromNewLine(s, 0);
      break;
    }
    case kGlyphLines:
      while (n < kEntryBytes) {
        add_line(mixed);
        v.AddQz("x", &glyph);
        v.Add(mixed, 0);
        n += mixed.size();
      }
      break;
    default:
      break;
  }
}

struct Setup {
  explicit Setup(Shape shape) : host(kPageW, kPageH) {
    style.Width = style.Height = 16;
    view.SetStyle(&style);
    FillEntry(view, shape);
    host.canvas.record = false;
    host.canvas.device_ppi = 600;
  }
  FakeHost host;
  TDVStyle style;
  TDocView view{nullptr};
};

// Baseline: one layout at the page's text width on the same canvas.
void BM_LayoutAtPageWidth(benchmark::State& state) {
  Setup s(static_cast<Shape>(state.range(0)));
  TDVPrint print(nullptr);
  const int margin = static_cast<int>(20 * kPageW / kPageWmm + 0.5);
  s.host.width = kPageW - 2 * margin;
  s.host.height = kPageH - 2 * margin;
  s.view.SetHost(&s.host);
  for (auto _ : state) {
    s.view.Format();
    benchmark::DoNotOptimize(s.view.Pieces().data());
  }
  state.counters["pieces"] = static_cast<double>(s.view.Pieces().size());
}
BENCHMARK(BM_LayoutAtPageWidth)->DenseRange(0, kShapeCount - 1);

void BM_FormatPages(benchmark::State& state) {
  Setup s(static_cast<Shape>(state.range(0)));
  BenchPrinter printer;
  TDVPrint print(&printer);
  print.AssignSource(s.view);
  int pages = 0;
  for (auto _ : state) {
    pages = print.FormatPages(0);
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_FormatPages)->DenseRange(0, kShapeCount - 1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (int s = 0; s < kShapeCount; ++s) {
    auto a = rep.times.find("BM_LayoutAtPageWidth/" + std::to_string(s));
    auto b = rep.times.find("BM_FormatPages/" + std::to_string(s));
    if (a == rep.times.end() || b == rep.times.end() || a->second <= 0) continue;
    double ratio = b->second / a->second;
    std::printf("paginate A4 / layout at page width, %s: %.3f (limit 1.50) %s\n", kShapeNames[s],
                ratio, ratio <= 1.5 ? "ok" : "OVER");
  }
  benchmark::Shutdown();
  return 0;
}
