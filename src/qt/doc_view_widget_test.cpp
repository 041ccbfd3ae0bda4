#include "qt/doc_view_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "docview/dvstyle.h"
#include "entry/qz_table.h"
#include "qt/gbk_qt.h"
#include "qt/qt_test_app.h"

namespace mireth::qt {
namespace {

using docview::TDocView;
using docview::TDVStyle;

std::string G(const char* utf8) { return QStringToGbk(QString::fromUtf8(utf8)); }

class DocViewWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int s = 0; s < style.TextStyles.Count(); ++s) {
      style.TextStyles[s].FontName = "WenQuanYi Micro Hei";
      style.TextStyles[s].Size = 12;
    }
    style.Width = style.Height = 16;
    w.View().SetStyle(&style);
    w.resize(400, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  TDocView& v() { return w.View(); }
  // Client point at the middle of jump j's rectangle.
  QPoint JumpCenter(int j) {
    const auto& r = v().Jumps().at(j);
    return QPoint(r.Left + r.Width / 2 - v().HPos(),
                  r.Top + r.Height / 2 - v().VPos() * v().VSmallStep());
  }
  // What the window shows (its backing store), so that a missed repaint
  // shows as stale pixels; the viewport's area only.
  QImage Shown() {
    QTest::qWait(50);
    QPixmap all = w.screen()->grabWindow(w.winId());
    QPoint at = w.viewport()->mapTo(&w, QPoint(0, 0));
    return all.toImage()
        .copy(QRect(at, w.viewport()->size()))
        .convertToFormat(QImage::Format_RGB32);
  }

  // The viewport painted afresh, as a reference.
  QImage Fresh() { return w.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QApplication& app = TestApp();  // before any widget
  TDVStyle style;
  DocViewWidget w;
};

TEST_F(DocViewWidgetTest, CopyPutsTheSelectionOnTheClipboardAsUnicode) {
  v().AddText(G("菩萨 Bodhisattva\r\n觉有情"), 0);
  v().Format();
  QClipboard* cb = QGuiApplication::clipboard();
  cb->setText("before");
  // Nothing selected: the chord does not touch the clipboard.
  QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(cb->text(), "before");

  v().SelectAll();
  QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(cb->text(), QString::fromUtf8("菩萨 Bodhisattva\n觉有情"));

  cb->setText("before");
  QTest::keyClick(&w, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(cb->text(), QString::fromUtf8("菩萨 Bodhisattva\n觉有情"));
  // C without Ctrl is no copy.
  cb->setText("before");
  QTest::keyClick(&w, Qt::Key_C);
  EXPECT_EQ(cb->text(), "before");
}

// Glyph codes are copied as the characters they stand for: the Unicode
// codes, and the codes the glyph table maps; anything else as written.
TEST_F(DocViewWidgetTest, CopyGivesTheCharactersOfGlyphCodes) {
  entry::FQzClass table;
  table.LoadFromText(G("口*栗=U+20E95\n"));
  w.code_map = &table;
  v().AddText(G("[U+2000B]佛[口*栗][u+4e00][U+D800]"), 0);
  v().Format();
  v().SelectAll();
  QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromUtf8("\xF0\xA0\x80\x8B佛\xF0\xA0\xBA\x95[u+4e00][U+D800]"));
  w.code_map = nullptr;
}

TEST_F(DocViewWidgetTest, DragSelectsThroughTheWidget) {
  v().AddTextFromNewLine(G("菩萨觉有情"), 0);
  v().Format();
  const auto& p = v().Pieces().at(0);
  int y = p.Top + p.Height / 2;
  // From before the first character to past the end of the line.
  QTest::mousePress(w.viewport(), Qt::LeftButton, {}, QPoint(1, y));
  QTest::mouseMove(w.viewport(), QPoint(p.Left + p.Width + 30, y));
  QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, QPoint(p.Left + p.Width + 30, y));
  EXPECT_EQ(v().GetSelText(), G("菩萨觉有情"));
}

TEST_F(DocViewWidgetTest, AClickOnAJumpReportsItsNumber) {
  v().SetFirstJumpNo(10);
  v().AddTextFromNewLine(G("参见："), 0);
  // Long enough to wrap: one jump per line.
  v().Add(G("菩提萨埵 Bodhisattva, the being of enlightenment who vows to save all beings"), 4);
  v().AddTextFromNewLine(G("摩诃萨"), 5);
  v().Format();
  int n = static_cast<int>(v().Jumps().size());
  ASSERT_GE(n, 3);
  std::vector<int> got;
  v().SetOnJump([&](int no) { got.push_back(no); });

  for (int j = 0; j < n; ++j) QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, JumpCenter(j));
  std::vector<int> want;
  for (int j = 0; j < n; ++j) want.push_back(10 + j);
  EXPECT_EQ(got, want);
  EXPECT_EQ(v().GetJumpString(10), v().GetJumpString(11));
  EXPECT_EQ(v().GetJumpString(n + 9), G("摩诃萨"));

  // Pressing on one jump and releasing on another reports nothing.
  got.clear();
  QTest::mousePress(w.viewport(), Qt::LeftButton, {}, JumpCenter(0));
  QTest::mouseMove(w.viewport(), JumpCenter(n - 1));
  QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, JumpCenter(n - 1));
  // Nor does the right button.
  QTest::mouseClick(w.viewport(), Qt::RightButton, {}, JumpCenter(0));
  EXPECT_TRUE(got.empty());

  // The pointer turns into a hand over a jump and back off it.
  QTest::mouseMove(w.viewport(), JumpCenter(0));
  EXPECT_EQ(w.viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(w.viewport(), QPoint(w.viewport()->width() - 2, w.viewport()->height() - 2));
  EXPECT_EQ(w.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(DocViewWidgetTest, HoverRepaintsTheJumpInTheHoverColour) {
  style.HoverColor = 0x0000FF;  // red
  v().AddTextFromNewLine(G("参见："), 0);
  v().Add(G("菩提萨埵"), 4);
  v().Format();
  w.viewport()->update();
  const auto& j = v().Jumps().at(0);
  auto red = [&] {
    QImage img = Shown();
    int n = 0;
    for (int y = j.Top; y < j.Top + j.Height; ++y)
      for (int x = j.Left; x < j.Left + j.Width; ++x) {
        QColor c = img.pixelColor(x, y);
        n += c.red() > 150 && c.green() < 90 && c.blue() < 90;
      }
    return n;
  };
  EXPECT_EQ(red(), 0);
  QTest::mouseMove(w.viewport(), JumpCenter(0));
  EXPECT_GT(red(), 10);
  QTest::mouseMove(w.viewport(), QPoint(w.viewport()->width() - 2, w.viewport()->height() - 2));
  EXPECT_EQ(red(), 0);
}

TEST_F(DocViewWidgetTest, ScrollBarsKeysAndResizeFollowTheView) {
  for (int i = 0; i < 80; ++i)
    v().AddTextFromNewLine(G("第") + std::to_string(i) + G("行 菩萨"), 0);
  v().Format();
  QScrollBar* vb = w.verticalScrollBar();
  int page = w.viewport()->height() / v().VSmallStep();
  EXPECT_EQ(vb->maximum(), v().ScrollHeight() - page + 1);
  EXPECT_EQ(vb->pageStep(), page);
  EXPECT_TRUE(vb->isEnabled());
  EXPECT_TRUE(w.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(w.horizontalScrollBar()->isEnabled());

  QTest::keyClick(&w, Qt::Key_PageDown);
  EXPECT_EQ(v().VPos(), 10);
  EXPECT_EQ(vb->value(), 10);
  QTest::keyClick(&w, Qt::Key_Down);
  EXPECT_EQ(v().VPos(), 11);
  QTest::keyClick(&w, Qt::Key_End);
  EXPECT_EQ(v().VPos(), vb->maximum());
  QTest::keyClick(&w, Qt::Key_Home);
  EXPECT_EQ(v().VPos(), 0);

  // The bar's own buttons go through the view's step rules.
  vb->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v().VPos(), 10);
  EXPECT_EQ(vb->value(), 10);
  vb->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(v().VPos(), 9);

  // The wheel moves the bar; the view follows and the two agree.
  QWheelEvent wheel(QPointF(50, 50), w.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.viewport(), &wheel);
  EXPECT_GT(v().VPos(), 9);
  EXPECT_EQ(vb->value(), v().VPos());
  vb->triggerAction(QAbstractSlider::SliderToMinimum);
  vb->triggerAction(QAbstractSlider::SliderPageStepAdd);
  vb->triggerAction(QAbstractSlider::SliderSingleStepSub);
  ASSERT_EQ(v().VPos(), 9);

  // A resize lays out for the new width and keeps the place.
  w.resize(300, 300);
  QApplication::processEvents();
  EXPECT_EQ(v().TextWidth(), w.viewport()->width() - v().LeftMargin() - v().RightMargin());
  EXPECT_EQ(v().VPos(), 9);
}

TEST_F(DocViewWidgetTest, ScrollingMovesTheShownContentAndFillsTheStrip) {
  for (int i = 0; i < 80; ++i)
    v().AddTextFromNewLine(G("第") + std::to_string(i) + G("行 菩萨 Bodhisattva"), i % 5);
  v().Format();
  w.viewport()->update();
  Shown();
  for (auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Right}) {
    QTest::keyClick(&w, key);
    QImage shown = Shown();
    EXPECT_TRUE(shown == Fresh()) << "after key " << key << " at " << v().VPos();
  }
  EXPECT_EQ(v().VPos(), 11);
}

TEST_F(DocViewWidgetTest, DraggingBelowTheViewScrollsOnTheTimerUntilRelease) {
  for (int i = 0; i < 80; ++i) v().AddTextFromNewLine(G("第") + std::to_string(i) + G("行"), 0);
  v().Format();
  QWidget* vp = w.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(vp, QPoint(10, vp->height() + 40));
  // Each tick of the timer scrolls; a slow (sanitized, shared) machine
  // ticks late, so wait for the ticks rather than a fixed time.
  for (int i = 0; i < 250 && v().VPos() < 10; ++i) QTest::qWait(20);
  int moved = v().VPos();
  EXPECT_GE(moved, 10);
  EXPECT_EQ(w.verticalScrollBar()->value(), moved);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, vp->height() + 40));
  QTest::qWait(250);
  EXPECT_EQ(v().VPos(), moved);
  EXPECT_TRUE(v().SelectionExists());
}

TEST_F(DocViewWidgetTest, DoubleClickReportsTheWordUnderThePointer) {
  v().AddTextFromNewLine(G("菩萨 Bodhisattva,sattva"), 0);
  v().Format();
  std::vector<std::string> words;
  v().SetOnDVDblClick([&](const std::string& word, int) { words.push_back(word); });
  const auto& p = v().Pieces().at(0);
  auto& c = w.Canvas();
  const auto& f = style.TextStyles[0];
  c.SelectFont(f.FontName, f.Size, f.Style, f.CharSet);
  int x = p.Left + c.TextWidth(G("菩萨 Bod"));
  // As a desktop delivers it: a click, then the second press as a double click.
  QPoint at(x, p.Top + p.Height / 2);
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(words.empty());
  QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0], "Bodhisattva");
}

TEST_F(DocViewWidgetTest, PaintsTextAndSelectionColours) {
  w.setPalette(QPalette(Qt::white));
  QPalette pal = w.palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Highlight, QColor(0, 0, 200));
  w.setPalette(pal);
  v().AddTextFromNewLine(G("菩萨觉有情 Bodhisattva"), 0);
  v().Format();
  w.viewport()->update();
  QImage img = Shown();
  const auto& p = v().Pieces().at(0);
  auto count = [&](const QImage& im, QRgb c) {
    int n = 0;
    for (int y = p.Top; y < p.Top + p.Height; ++y)
      for (int x = p.Left; x < p.Left + p.Width; ++x) n += im.pixel(x, y) == c;
    return n;
  };
  EXPECT_EQ(img.pixel(w.viewport()->width() - 3, w.viewport()->height() - 3), qRgb(255, 255, 255));
  int blank = count(img, qRgb(255, 255, 255));
  EXPECT_LT(blank, p.Width * p.Height * 95 / 100);  // there is ink
  EXPECT_EQ(count(img, qRgb(0, 0, 200)), 0);

  v().SelectAll();
  img = Shown();
  EXPECT_GT(count(img, qRgb(0, 0, 200)), p.Width * p.Height / 2);
}

// The view blends text straight into the window's image: a repaint of part
// of it must change that part exactly as a whole repaint would, and nothing
// outside it, wherever the part cuts through glyphs.
TEST_F(DocViewWidgetTest, APartialRepaintChangesOnlyItsArea) {
  style.TextStyles[0].Color = 0x000000;
  v().AddTextFromNewLine(G("菩萨觉有情 Bodhisattva 梵语菩提萨埵之略称"), 0);
  v().AddTextFromNewLine(G("全称菩提萨埵 (bodhi + sattva)，意译为觉有情。"), 0);
  v().Format();
  w.viewport()->update();
  const QImage before = Shown();
  const auto& p = v().Pieces().at(0);
  // One rectangle, and a region of many that is painted as one.
  QRegion many;
  for (int k = 0; k < 6; ++k)
    many += QRect(p.Left + 3 + 23 * k, p.Top + 2 + k % 3, 9, p.Height - 4);
  const QRegion parts[] = {QRect(p.Left + 5, p.Top + 3, p.Width / 3 + 1, p.Height - 5), many};
  docview::TColor color = 0x2000C0;
  QImage shown = before;
  for (const QRegion& part : parts) {
    style.TextStyles[0].Color = color;
    w.viewport()->update(part);
    const QImage partly = Shown();
    w.viewport()->update();
    const QImage after = Shown();
    int wrong = 0, changed = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const bool inside = part.contains(QPoint(x, y));
        wrong += partly.pixel(x, y) != (inside ? after : shown).pixel(x, y);
        changed += inside && after.pixel(x, y) != shown.pixel(x, y);
      }
    EXPECT_EQ(wrong, 0) << part.rectCount() << " rectangles";
    EXPECT_GT(changed, 30) << part.rectCount() << " rectangles";
    shown = after;
    color = 0x00A020;
  }
}

TEST_F(DocViewWidgetTest, WithoutAStyleTablePaintsTheNotice) {
  v().SetStyle(nullptr);
  v().Format();
  w.viewport()->update();
  QImage img = Shown();
  QRgb bg = img.pixel(w.viewport()->width() / 2, w.viewport()->height() / 2);
  // The frame and some text differ from the background.
  EXPECT_NE(img.pixel(0, w.viewport()->height() / 2), bg);
  int ink = 0;
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < 150; ++x) ink += img.pixel(x, y) != bg;
  EXPECT_GT(ink, 20);
}

}  // namespace
}  // namespace mireth::qt
