// Showing entries. Rendering and laying out a marked-up entry is compared
// with laying out the same document (heading, content, source line) as
// plain runs, on the fixed-width fake canvas (the core's own cost) and on
// the Qt canvas (what the window pays). Selecting hit after hit in a list of 50000 (read, render,
// layout, first paint) is compared with laying out the same entries alone. Each shape is measured:
// a 65535-byte entry with 1000 keyword hits and 200 glyph codes, and short entries as most
// dictionaries hold them, both with GBK characters whose second byte is "[" or "]". Times are the
// main thread's CPU time; ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include "base/file.h"
#include "dict/format.h"
#include "entry/entry_display.h"
#include "entry/renderer.h"
#include "qt/doc_view_widget.h"
#include "qt/main_window.h"
#include "qt/picture_loader.h"
#include "qt/result_model.h"
#include "qt/result_table.h"
#include "testing/fake_canvas.h"
#include "testing/temp_dir.h"

namespace {

using mireth::testing::TempDir;

const std::string kKeyword = "\xB7\xF0\xCD\xD3";  // 佛陀
// Glyph codes [口*栗0] to [口*栗19], each with its own picture file.
constexpr int kGlyphCodes = 20;
const std::string kGlyphCode = "\xBF\xDA*\xC0\xF5";
std::string Glyph(int i) { return "[" + kGlyphCode + std::to_string(i % kGlyphCodes) + "]"; }
// Characters whose second byte is "[" or "]": they must stay whole.
const std::string kTraps[] = {"\x81\x5B", "\x8F\x5D", "\xAA\x5B"};

// Filler: GB2312 characters, now and then an ASCII word, a trap pair or a
// line break.
void Fill(std::string& s, size_t n, std::mt19937& rng) {
  size_t end = s.size() + n;
  while (s.size() + 2 <= end) {
    unsigned r = rng() % 100;
    if (r < 4 && s.size() + 7 <= end) {
      s += " dharma";
    } else if (r < 7) {
      s += kTraps[rng() % 3];
    } else if (r < 8) {
      s += "\r\n";
    } else {
      s.push_back(static_cast<char>(0xB0 + rng() % 40));
      s.push_back(static_cast<char>(0xA1 + rng() % 94));
    }
  }
  while (s.size() < end) s.push_back('.');
}

// 65535 bytes: 1000 keyword hits and 200 glyph codes spread through it.
std::string LongEntry() {
  std::mt19937 rng(11);
  std::string s;
  const size_t per = (65535 - 1000 * kKeyword.size() - 200 * Glyph(10).size()) / 1000;
  for (int i = 0; i < 1000; ++i) {
    Fill(s, per, rng);
    s += kKeyword;
    if (i % 5 == 0) s += Glyph(i / 5);
  }
  Fill(s, 65535 - s.size(), rng);
  return s;
}

// 60 to 400 bytes: a keyword hit or two, sometimes a glyph and a see-also.
std::string ShortEntry(std::mt19937& rng) {
  std::string s;
  Fill(s, 30 + rng() % 150, rng);
  s += kKeyword;
  if (rng() % 3 == 0) s += Glyph(static_cast<int>(rng()));
  Fill(s, 30 + rng() % 150, rng);
  if (rng() % 2 == 0) s += kKeyword;
  if (rng() % 3 == 0) s += "<SEEALSO>" + kKeyword + "</SEEALSO>";
  return s;
}

std::vector<std::string> ShortEntries(int n) {
  std::mt19937 rng(5);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(ShortEntry(rng));
  return out;
}

// The glyph table and its pictures in folder/qz/, as a data folder holds
// them.
void WriteQz(const std::string& folder) {
  if (!mireth::MakeDir(folder + "qz").ok()) std::abort();
  std::string table;
  for (int i = 0; i < kGlyphCodes; ++i) {
    const std::string file = "g" + std::to_string(i) + ".gif";
    QFile::copy(QStringLiteral(MIRETH_SOURCE_DIR "/data/qz/") +
                    (i % 2 ? QStringLiteral("li.gif") : QStringLiteral("lai.gif")),
                QString::fromStdString(folder + "qz/" + file));
    table += kGlyphCode + std::to_string(i) + "=" + file + "\r\n";
  }
  if (!mireth::WriteFileAtomic(folder + "qz/qz.ini", table).ok()) std::abort();
}

const TempDir& QzFolder() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    WriteQz(d->path());
    return d;
  }();
  return *dir;
}

std::map<std::string, double> g_ns;  // mean time per iteration, by name

// The main thread's CPU time: the machine is shared, and wall time there
// measures the neighbours as much as this code.
double Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void Record(benchmark::State& state, const std::string& name, double total_ns) {
  if (state.iterations() > 0) g_ns[name] = total_ns / static_cast<double>(state.iterations());
}

class NullPort : public mireth::entry::EntryPort {
 public:
  void ShowMessage(const std::string&) override { std::abort(); }
  void SetPanelText(int, const std::string&) override {}
  void SetListImage(int, int) override {}
  void RepaintContent() override {}
};

// Glyphs without a disk: the fake canvas's share is the core alone.
class MemoryLoader : public mireth::entry::PictureLoader {
 public:
  std::unique_ptr<mireth::entry::LoadedPicture> Load(const std::string&) override {
    struct P : mireth::entry::LoadedPicture {
      mireth::testing::FakePicture pic{12, 12};
      const mireth::docview::Picture& Graphic() const override { return pic; }
      void SetTransparent(bool) override {}
    };
    return std::make_unique<P>();
  }
};

// One view with the content style, on the fake canvas or in a Qt widget.
struct FakeView {
  FakeView() : host(550, 350), view(&host) {
    host.canvas.record = false;
    style.AddTextStyle();
    view.SetStyle(&style);
  }
  mireth::testing::FakeHost host;
  mireth::docview::TDVStyle style;
  mireth::docview::TDocView view;
  MemoryLoader loader;
};

struct QtView {
  QtView() {
    widget.resize(550, 350);
    widget.show();
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed())
      QCoreApplication::processEvents();
    style.AddTextStyle();
    style.TextStyles[6].FontName = "WenQuanYi Micro Hei";
    widget.View().SetStyle(&style);
  }
  mireth::qt::DocViewWidget widget;
  mireth::docview::TDVStyle style;
  mireth::docview::TDocView& view = widget.View();
  mireth::qt::QtPictureLoader loader;
};

template <class V>
void ShowEntries(benchmark::State& state, const std::vector<std::string>& contents,
                 const std::string& name) {
  V v;
  mireth::entry::FQzClass table;
  table.Dir = QzFolder() / "qz/";
  if (!table.LoadTable()) std::abort();
  NullPort port;
  mireth::entry::EntryDisplay e(&v.view, &port, &v.loader, &table);
  e.keyword = &kKeyword;
  e.ShownTitle = kKeyword;
  e.ShownSource = "\xB2\xE2";
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    for (const std::string& c : contents) {
      e.ShownContent = c;
      e.ShowEntry();
    }
    total += Now() - t0;
  }
  Record(state, name, total);
}

template <class V>
void LayoutPlain(benchmark::State& state, const std::vector<std::string>& contents,
                 const std::string& name) {
  V v;
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    // The same document without markup: heading, content and source line
    // as plain runs.
    for (const std::string& c : contents) {
      v.view.Clear();
      v.view.AddText("\xA1\xBE" + kKeyword + "\xA1\xBF", 6);
      v.view.AddBreak();
      v.view.AddText(c, 6);
      v.view.AddBreak();
      v.view.AddFromNewLine("FROM:\xA1\xBE\xB2\xE2\xA1\xBF", 2);
      v.view.Format();
    }
    total += Now() - t0;
  }
  Record(state, name, total);
}

const std::vector<std::string>& Long() {
  static const std::vector<std::string> v{LongEntry()};
  return v;
}
const std::vector<std::string>& Short() {
  static const std::vector<std::string> v = ShortEntries(200);
  return v;
}

// The long entry with its 200 picture glyphs written as Unicode codes of
// characters the installed fonts draw as text.
const std::vector<std::string>& LongCodes() {
  static const std::vector<std::string> v = [] {
    std::string s = LongEntry();
    for (int i = 0; i < kGlyphCodes; ++i) {
      const std::string from = Glyph(i);
      const std::string to = "[U+" + std::to_string(3400 + i) + "]";  // Extension A
      for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    }
    return std::vector<std::string>{s};
  }();
  return v;
}

void BM_ShowLongFake(benchmark::State& s) { ShowEntries<FakeView>(s, Long(), "show_long_fake"); }
void BM_PlainLongFake(benchmark::State& s) { LayoutPlain<FakeView>(s, Long(), "plain_long_fake"); }
void BM_ShowShortFake(benchmark::State& s) { ShowEntries<FakeView>(s, Short(), "show_short_fake"); }
void BM_PlainShortFake(benchmark::State& s) {
  LayoutPlain<FakeView>(s, Short(), "plain_short_fake");
}
void BM_ShowLongQt(benchmark::State& s) { ShowEntries<QtView>(s, Long(), "show_long_qt"); }
void BM_PlainLongQt(benchmark::State& s) { LayoutPlain<QtView>(s, Long(), "plain_long_qt"); }
void BM_ShowShortQt(benchmark::State& s) { ShowEntries<QtView>(s, Short(), "show_short_qt"); }
void BM_PlainShortQt(benchmark::State& s) { LayoutPlain<QtView>(s, Short(), "plain_short_qt"); }
void BM_ShowLongCodesQt(benchmark::State& s) {
  ShowEntries<QtView>(s, LongCodes(), "show_long_codes_qt");
}
BENCHMARK(BM_ShowLongFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLongFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowShortFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainShortFake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLongQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLongQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowShortQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainShortQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLongCodesQt)->Unit(benchmark::kMillisecond);

// ---- Selecting hits in the window ----

constexpr int kHits = 50000;
constexpr int kLongEvery = 100;  // one entry in a hundred is a long one
constexpr int kSelections = 100;

// 50000 entries titled "t..." so one search lists them all; most short, one
// in a hundred between 8 and 64 KB.
const TempDir& HitsFolder() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    std::mt19937 rng(3);
    std::string idx, tit, nr;
    const std::string long_entry = LongEntry();
    for (int i = 0; i < kHits; ++i) {
      std::string title = "t" + std::to_string(i) + kKeyword;
      std::string content = i % kLongEvery == 0
                                ? long_entry.substr(0, 8192 + rng() % (65535 - 8192))
                                : ShortEntry(rng);
      // A cut may split a character; the dictionary would not.
      if (!content.empty() && static_cast<unsigned char>(content.back()) >= 0x80)
        content.pop_back();
      mireth::AppendRecord(
          idx, {static_cast<uint32_t>(tit.size()), static_cast<uint16_t>(title.size()),
                static_cast<uint32_t>(nr.size()), static_cast<uint16_t>(content.size())});
      tit += title + std::string(1, '\0');
      nr += content + std::string(1, '\0');
    }
    std::string f = d->path() + "hits";
    if (!mireth::MakeDir(f).ok()) std::abort();
    for (const auto& [ext, bytes] : {std::pair{".idx", &idx}, {".tit", &tit}, {".nr", &nr}})
      if (!mireth::WriteFileAtomic(f + "/d" + ext, *bytes).ok()) std::abort();
    if (!mireth::WriteFileAtomic(f + "/d.ini",
                                 "[Mireth]\r\nNAME=hits\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                 "NRFILE=d.nr\r\nSELECTED=1\r\n")
             .ok())
      std::abort();
    WriteQz(d->path());
    return d;
  }();
  return *dir;
}

struct Window {
  Window() {
    mireth::app::StartOptions o{HitsFolder() / "mireth", HitsFolder().path(), config / "Mireth.reg",
                                config / "fonts"};
    if (!w.Start(o).ok()) std::abort();
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    w.SetTermText("t");
    w.Form().BitBtn1Click();
    while (w.Form().SearchBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (w.ResultRows()->rowCount() != kHits) std::abort();
  }
  // Rows of one shape, spread over the list.
  std::vector<int> Rows(bool long_ones) const {
    std::vector<int> rows;
    for (int i = 0; i < kSelections; ++i) {
      int r = long_ones ? (i * 487 % (kHits / kLongEvery)) * kLongEvery : (i * 4987 % kHits) | 1;
      rows.push_back(r);
    }
    return rows;
  }
  TempDir config;
  mireth::qt::MainWindow w;
};

Window& TheWindow() {
  static Window* w = new Window;
  return *w;
}

void SelectEach(benchmark::State& state, bool long_ones, const std::string& name) {
  Window& win = TheWindow();
  const std::vector<int> rows = win.Rows(long_ones);
  QWidget* vp = win.w.ContentWidget()->viewport();
  // The first showing of these entries, timed apart: it fills the fonts'
  // caches of advances and glyphs, as the first entries a user reads do;
  // the layout baseline runs with those caches filled as well.
  double first = 0;
  if (!g_ns.count(name + "_first")) {
    double t0 = Now();
    for (int r : rows) {
      win.w.ResultList()->setCurrentIndex(win.w.ResultRows()->index(r, 0));
      win.w.ResultList()->viewport()->repaint();
      win.w.statusBar()->repaint();
      vp->repaint();
    }
    first = Now() - t0;
    win.w.ResultList()->clearSelection();
    g_ns[name + "_first"] = first;
  }
  double total = 0, select = 0, others = 0;
  for (auto _ : state) {
    for (int r : rows) {
      // Selecting reads, renders and lays out the entry.
      double t0 = Now();
      win.w.ResultList()->setCurrentIndex(win.w.ResultRows()->index(r, 0));
      double t1 = Now();
      // The list's and the status bar's own repaints are not the entry's:
      // they are paid apart, and reported apart.
      win.w.ResultList()->viewport()->repaint();
      win.w.statusBar()->repaint();
      double t2 = Now();
      vp->repaint();
      double t3 = Now();
      total += (t1 - t0) + (t3 - t2);
      select += t1 - t0;
      others += t2 - t1;
    }
    win.w.ResultList()->clearSelection();
  }
  if (win.w.Form().entry_display()->ShownDict == nullptr) std::abort();
  Record(state, name, total);
  Record(state, name + "_select", select);
  Record(state, name + "_others", others);
}

// The part of a selection that no entry changes: the list's selection
// handling and one paint of the view with nothing to show, on a list and a
// view of the same kind and size with the same rows, without the controller.
void FixedCost(benchmark::State& state, bool long_ones, const std::string& name) {
  Window& win = TheWindow();
  const std::vector<int> rows = win.Rows(long_ones);
  mireth::qt::ResultTable list;
  list.setModel(win.w.ResultRows());
  list.resize(win.w.ResultList()->size());
  mireth::qt::DocViewWidget empty;
  mireth::docview::TDVStyle style;
  style.AddTextStyle();
  empty.View().SetStyle(&style);
  empty.resize(win.w.ContentWidget()->size());
  list.show();
  empty.show();
  while (!empty.windowHandle() || !empty.windowHandle()->isExposed() || !list.windowHandle() ||
         !list.windowHandle()->isExposed())
    QCoreApplication::processEvents();
  double total = 0, paint = 0;
  for (auto _ : state) {
    for (int r : rows) {
      double t0 = Now();
      list.setCurrentIndex(win.w.ResultRows()->index(r, 0));
      double t1 = Now();
      empty.viewport()->repaint();
      double t2 = Now();
      total += t2 - t0;
      paint += t2 - t1;
    }
    list.clearSelection();
  }
  Record(state, name, total);
  Record(state, name + "_paint", paint);
}

void LayoutEach(benchmark::State& state, bool long_ones, const std::string& name) {
  Window& win = TheWindow();
  const std::vector<int> rows = win.Rows(long_ones);
  mireth::Fzd& d = *win.w.Form().catalogue().Dictionaries().at(0);
  std::vector<std::string> contents;
  for (int r : rows) contents.push_back(d.GetContent(r));
  const std::string title = "\xA1\xBE" + d.GetTitle(rows[0]) + "\xA1\xBF";
  mireth::docview::TDocView& v = win.w.ContentWidget()->View();
  double total = 0;
  for (auto _ : state) {
    double t0 = Now();
    for (const std::string& c : contents) {
      v.Clear();
      v.AddText(title, win.w.Form().ContentStyle());
      v.AddBreak();
      v.AddText(c, win.w.Form().ContentStyle());
      v.AddBreak();
      v.AddFromNewLine("FROM:\xA1\xBEhits\xA1\xBF", 2);
      v.Format();
    }
    total += Now() - t0;
  }
  Record(state, name, total);
}

void BM_SelectShort(benchmark::State& s) { SelectEach(s, false, "select_short"); }
void BM_LayoutShort(benchmark::State& s) { LayoutEach(s, false, "layout_short"); }
void BM_SelectLong(benchmark::State& s) { SelectEach(s, true, "select_long"); }
void BM_LayoutLong(benchmark::State& s) { LayoutEach(s, true, "layout_long"); }
void BM_FixedShort(benchmark::State& s) { FixedCost(s, false, "fixed_short"); }
void BM_FixedLong(benchmark::State& s) { FixedCost(s, true, "fixed_long"); }
BENCHMARK(BM_SelectShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedLong)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto get = [](const std::string& k) { return g_ns.count(k) ? g_ns[k] : 0.0; };
  auto ratio = [&](const char* what, const std::string& a, const std::string& b, double target) {
    if (get(a) > 0 && get(b) > 0)
      std::printf("%s: %.3f ms / %.3f ms = %.2fx (target <= %gx)\n", what, get(a) / 1e6,
                  get(b) / 1e6, get(a) / get(b), target);
  };
  ratio("65535-byte entry, fake canvas: show / plain layout", "show_long_fake", "plain_long_fake",
        2);
  ratio("200 short entries, fake canvas: show / plain layout", "show_short_fake",
        "plain_short_fake", 2);
  ratio("65535-byte entry, Qt canvas: show / plain layout", "show_long_qt", "plain_long_qt", 2);
  ratio("65535-byte entry, Qt canvas: 200 [U+...] codes / 200 picture glyphs", "show_long_codes_qt",
        "show_long_qt", 1.5);
  ratio("200 short entries, Qt canvas: show / plain layout", "show_short_qt", "plain_short_qt", 2);
  ratio("100 selections of short hits among 50000: select+paint / layout", "select_short",
        "layout_short", 3);
  ratio("100 selections of long hits among 50000: select+paint / layout", "select_long",
        "layout_long", 3);
  for (const char* shape : {"short", "long"}) {
    const std::string sel = std::string("select_") + shape;
    if (get(sel) <= 0) continue;
    std::printf(
        "100 selections of %s hits: selecting (list, read, render, layout) %.3f ms + first paint "
        "%.3f ms; list and status bar repaints beside them %.3f ms\n",
        shape, get(sel + "_select") / 1e6, (get(sel) - get(sel + "_select")) / 1e6,
        get(sel + "_others") / 1e6);
    std::printf("  the first showing of the same 100 (caches empty, repaints included): %.3f ms\n",
                get(sel + "_first") / 1e6);
  }
  ratio(
      "100 selections of short hits, fixed part (list selection + paint of an empty view) / layout",
      "fixed_short", "layout_short", 3);
  ratio(
      "100 selections of long hits, fixed part (list selection + paint of an empty view) / layout",
      "fixed_long", "layout_long", 3);
  ratio("100 paints of an empty view alone / short layout", "fixed_short_paint", "layout_short", 3);
  return 0;
}
