// The entry view in the window: the demo dictionary shown as a user sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <set>

#include "base/file.h"
#include "dict/dict_test_util.h"
#include "entry/picture.h"
#include "qt/doc_view_widget.h"
#include "qt/gbk_qt.h"
#include "qt/main_window.h"
#include "qt/picture_loader.h"
#include "qt/qt_canvas.h"
#include "qt/qt_test_app.h"
#include "qt/result_model.h"
#include "testing/temp_dir.h"

namespace mireth::qt {
namespace {

using app::Control;
namespace fs = std::filesystem;

std::string G(const QString& s) { return QStringToGbk(s); }

class EntryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    // A copy of the built demo data, so nothing is written beside the build.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(MIRETH_DEMO_DIR, ec)) {
      if (!e.is_directory()) continue;
      fs::copy(e.path(), fs::path(dir_.path()) / e.path().filename(), fs::copy_options::recursive,
               ec);
      ASSERT_FALSE(ec) << ec.message();
    }
    ASSERT_TRUE(FileExists(dir_ / "qz/qz.ini")) << "build the demo_data target first";
  }
  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>();
    w->message_sink = [this](const QString& text, bool) { messages_ << text; };
    app::StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg",
                        dir_ / "fonts"};
    Status s = w->Start(o);
    EXPECT_TRUE(s.ok()) << s.message();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();  // the posted glyph table load
    return w;
  }
  static void Search(MainWindow& w, const QString& term) {
    QLineEdit* edit = w.TermBox()->lineEdit();
    edit->setText(term);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!w.Form().SearchBusy(), 30000);
  }
  static void SelectRow(MainWindow& w, int row) {
    w.ResultList()->setCurrentIndex(w.ResultRows()->index(row, 0));
  }
  static QString Shown(MainWindow& w) { return GbkToQString(w.Form().entry_display()->ShownTitle); }

  testing::TempDir dir_;
  QStringList messages_;
};

// Whether some pixel of r in img is within tol of c in every channel.
bool HasColor(const QImage& img, const QRect& r, QColor c, int tol = 40) {
  QRect b = r.intersected(img.rect());
  for (int y = b.top(); y <= b.bottom(); ++y)
    for (int x = b.left(); x <= b.right(); ++x) {
      QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol &&
          std::abs(p.blue() - c.blue()) <= tol)
        return true;
    }
  return false;
}

TEST_F(EntryViewTest, DemoEntryPixelsAreWhereTheLayoutSays) {
  auto w = Open();
  Search(*w, QStringLiteral("悉昙"));
  ASSERT_EQ(w->ResultRows()->rowCount(), 1);
  SelectRow(*w, 0);
  EXPECT_EQ(Shown(*w), QStringLiteral("悉昙"));
  EXPECT_EQ(w->Panel(2)->text(), QStringLiteral("1/1"));
  const std::string content = w->Form().entry_display()->ShownContent;
  EXPECT_EQ(w->Panel(3)->text(), QStringLiteral("长度:%1 bytes").arg(content.size()));
  EXPECT_EQ(w->ResultRows()->ShownRow(), 0);

  docview::TDocView& v = w->ContentWidget()->View();
  QCoreApplication::processEvents();
  const QImage shot = w->ContentWidget()->viewport()->grab().toImage();
  const QColor key(128, 0, 0), jump(64, 128, 128);
  std::set<int> keywords;
  int jumps = 0, glyphs = 0, pictures = 0, plain = 0;
  for (const auto& p : v.Pieces()) {
    const int style = v.Items()[p.ItemNo].Info.ItemStyle;
    const QRect r(p.Left - v.HPos(), p.Top - v.VPos() * v.VSmallStep(), p.Width, p.Height);
    if (r.bottom() >= shot.height()) continue;  // below the fold
    SCOPED_TRACE(QStringLiteral("style %1 at %2,%3 \"%4\"")
                     .arg(style)
                     .arg(r.x())
                     .arg(r.y())
                     .arg(GbkToQString(p.Text))
                     .toStdString());
    switch (style) {
      case 3:
        keywords.insert(p.ItemNo);
        EXPECT_TRUE(HasColor(shot, r, key));
        break;
      case 4:
        ++jumps;
        EXPECT_TRUE(HasColor(shot, r, jump));
        EXPECT_FALSE(HasColor(shot, r, key, 20));
        break;
      case docview::kItemQz:
        ++glyphs;
        EXPECT_TRUE(HasColor(shot, r, Qt::black, 60));  // the glyph's strokes
        break;
      case docview::kItemPicture:
        ++pictures;
        EXPECT_TRUE(HasColor(shot, r, QColor(0xd4, 0xa0, 0x17), 30));  // the wheel's hub
        break;
      case 6:
        ++plain;
        EXPECT_FALSE(HasColor(shot, r, key, 20));
        break;
      default:
        break;
    }
  }
  // Heading, the bilingual line and two places in the text; the two glyphs;
  // the picture; two jumps.
  EXPECT_EQ(keywords.size(), 4u);
  EXPECT_EQ(glyphs, 2);
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(jumps, 2);
  EXPECT_GT(plain, 3);
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
}

TEST_F(EntryViewTest, JumpsAndTheSelectionStartSearches) {
  auto w = Open();
  Search(*w, QStringLiteral("悉昙"));
  SelectRow(*w, 0);
  docview::TDocView& v = w->ContentWidget()->View();
  ASSERT_EQ(v.Jumps().size(), 2u);
  const auto& j = v.Jumps()[0];
  ASSERT_EQ(GbkToQString(j.Text), QStringLiteral("真言"));
  const QPoint at(j.Left + j.Width / 2 - v.HPos(),
                  j.Top + j.Height / 2 - v.VPos() * v.VSmallStep());
  QTest::mouseClick(w->ContentWidget()->viewport(), Qt::LeftButton, {}, at);
  QTRY_VERIFY_WITH_TIMEOUT(!w->Form().SearchBusy(), 30000);
  EXPECT_EQ(w->TermBox()->currentText(), QStringLiteral("真言"));
  ASSERT_GE(w->ResultRows()->rowCount(), 1);
  EXPECT_EQ(Shown(*w), QStringLiteral("悉昙"));  // the view waits for a selection

  // "查选": refused without a selection and for a long one.
  QAbstractButton* sel = w->Button(Control::BitBtn2);
  w->Form().Timer1Timer();
  EXPECT_FALSE(sel->isEnabled());
  w->Form().BitBtn2Click();
  ASSERT_FALSE(messages_.isEmpty());
  EXPECT_EQ(messages_.back(), QStringLiteral("请选择词条"));
  v.SelectAll();
  w->Form().Timer1Timer();
  ASSERT_TRUE(sel->isEnabled());
  QTest::mouseClick(sel, Qt::LeftButton);
  EXPECT_EQ(messages_.back(), QStringLiteral("太长了"));

  // The heading's second piece is the keyword 悉昙: drag over it.
  const auto& p = v.Pieces()[1];
  ASSERT_EQ(GbkToQString(p.Text), QStringLiteral("悉昙"));
  v.Deselect();
  QWidget* vp = w->ContentWidget()->viewport();
  const int y = p.Top + p.Height / 2;
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(p.Left, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(p.Left + p.Width, y),
                   vp->mapToGlobal(QPointF(p.Left + p.Width, y)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(p.Left + p.Width, y));
  ASSERT_EQ(GbkToQString(v.GetSelText()), QStringLiteral("悉昙"));
  w->Form().Timer1Timer();
  QTest::mouseClick(sel, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!w->Form().SearchBusy(), 30000);
  EXPECT_EQ(GbkToQString(w->Form().LastTerm()), QStringLiteral("悉昙"));
  EXPECT_EQ(w->ResultRows()->rowCount(), 1);
}

TEST_F(EntryViewTest, CtrlQReloadsTheGlyphTable) {
  auto w = Open();
  const size_t before = w->Form().QzTable().Items().size();
  ASSERT_GE(before, 2u);
  ASSERT_TRUE(WriteFileAtomic(dir_ / "qz/qz.ini", G(QStringLiteral("口*栗=li.gif\n"))).ok());
  QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
  QTRY_COMPARE(w->Form().QzTable().Items().size(), size_t{1});
  // The next entry shown uses the new table: the second code is text now.
  Search(*w, QStringLiteral("悉昙"));
  SelectRow(*w, 0);
  int glyphs = 0;
  for (const auto& i : w->ContentWidget()->View().Items())
    if (i.Info.ItemStyle == docview::kItemQz) ++glyphs;
  EXPECT_EQ(glyphs, 1);
}

TEST_F(EntryViewTest, FontsAndColoursFromTheViewMenu) {
  auto w = Open();
  w->font_chooser = [](app::FontChoice& f) {
    f.name = "DejaVu Serif";
    f.size = 15;
    return true;
  };
  w->color_chooser = [](int32_t& c) {
    c = 0x00FF00;  // green, as 0x00BBGGRR
    return true;
  };
  w->Action(Control::N_Font)->trigger();
  EXPECT_EQ(w->Form().FStyle1().TextStyles[6].FontName, "DejaVu Serif");
  EXPECT_EQ(w->Form().settings().FontSize, 15);
  const int row_before = w->ResultList()->verticalHeader()->defaultSectionSize();
  w->Action(Control::N_LvFont)->trigger();
  EXPECT_EQ(w->ResultList()->font().family(), QStringLiteral("DejaVu Serif"));
  // Rows grow with the list's font, so a line of it is never cut.
  EXPECT_GE(w->ResultList()->verticalHeader()->defaultSectionSize(),
            QFontMetrics(w->ResultList()->font()).height());
  EXPECT_GT(w->ResultList()->verticalHeader()->defaultSectionSize(), row_before);
  w->Action(Control::N_LvBkColor)->trigger();
  EXPECT_EQ(w->ResultList()->palette().color(QPalette::Base), QColor(0, 255, 0));
  w->Action(Control::N_BkColor)->trigger();
  EXPECT_EQ(w->Form().FStyle1().Color, 0x00FF00u);

  // The Sanskrit toggle: pressed, and the content style asks for its font.
  QAbstractButton* fw = w->Button(Control::SpeedButton5);
  QTest::mouseClick(fw, Qt::LeftButton);
  EXPECT_TRUE(fw->isChecked());
  EXPECT_EQ(w->Form().FStyle1().TextStyles[6].FontName, "Diacritic");
  QTest::mouseClick(fw, Qt::LeftButton);
  EXPECT_FALSE(fw->isChecked());
  EXPECT_EQ(w->Form().FStyle1().TextStyles[6].FontName, "DejaVu Serif");
}

TEST(PictureLoaderTest, ByExtension) {
  TestApp();
  testing::TempDir dir;
  QtPictureLoader loader;
  const std::string data = std::string(MIRETH_SOURCE_DIR) + "/data/";
  auto gif = loader.Load(data + "qz/li.gif");
  ASSERT_TRUE(gif);
  EXPECT_FALSE(gif->Empty());
  // The extension decides, in any case of letters.
  std::error_code ec;
  fs::copy_file(data + "qz/li.gif", dir / "LI.GIF", ec);
  EXPECT_TRUE(loader.Load(dir / "LI.GIF"));
  fs::copy_file(data + "qz/li.gif", dir / "li.bmp", ec);
  EXPECT_FALSE(loader.Load(dir / "li.bmp"));
  QImage small(4, 3, QImage::Format_RGB32);
  small.fill(Qt::red);
  ASSERT_TRUE(small.save(QString::fromStdString(dir / "a.jpeg"), "JPEG"));
  ASSERT_TRUE(small.save(QString::fromStdString(dir / "a.ico"), "ICO"));
  EXPECT_TRUE(loader.Load(dir / "a.jpeg"));
  EXPECT_TRUE(loader.Load(dir / "a.ico"));
  // No reader for metafiles; damaged and missing files fail alike.
  ASSERT_TRUE(WriteFileAtomic(dir / "a.wmf", std::string("\xD7\xCD\xC6\x9A", 4)).ok());
  ASSERT_TRUE(WriteFileAtomic(dir / "bad.gif", "GIF89a\x01").ok());
  EXPECT_FALSE(loader.Load(dir / "a.wmf"));
  EXPECT_FALSE(loader.Load(dir / "bad.gif"));
  EXPECT_FALSE(loader.Load(dir / "none.gif"));

  // A picture used twice at once is decoded once; once released, it is
  // read again, and a changed file is seen.
  int decodes = loader.Decodes();
  {
    auto first = loader.Load(dir / "a.jpeg");
    EXPECT_TRUE(loader.Load(dir / "a.jpeg"));
    EXPECT_EQ(loader.Decodes(), decodes + 1);
  }
  EXPECT_TRUE(loader.Load(dir / "a.jpeg"));
  EXPECT_EQ(loader.Decodes(), decodes + 2);
  decodes = loader.Decodes();
  ASSERT_TRUE(WriteFileAtomic(dir / "a.jpeg", "damaged").ok());
  EXPECT_FALSE(loader.Load(dir / "a.jpeg"));
  EXPECT_EQ(loader.Decodes(), decodes + 1);

  // A bitmap made transparent loses its bottom-left colour.
  auto bmp = loader.Load(data + "demo/images/wheel.bmp");
  ASSERT_TRUE(bmp);
  bmp->SetTransparent(true);
  const QImage& img = static_cast<const QtPicture&>(bmp->Graphic()).Image();
  EXPECT_EQ(qAlpha(img.pixel(0, img.height() - 1)), 0);
  EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255);
}

TEST(PictureLoaderTest, GlyphsWithoutTheirOwnTransparencyShowTheBackground) {
  // The demo's glyph GIFs are black on white with no transparent colour.
  // Made transparent and drawn on a coloured ground, as the screen, the
  // printer and page bitmaps draw them, no white is left.
  TestApp();
  QtPictureLoader loader;
  const std::string data = std::string(MIRETH_SOURCE_DIR) + "/data/";
  for (const char* name : {"qz/li.gif", "qz/lai.gif"}) {
    auto gif = loader.Load(data + name);
    ASSERT_TRUE(gif) << name;
    gif->SetTransparent(true);
    QImage page(40, 40, QImage::Format_RGB32);
    const QColor ground(0xff, 0xf5, 0xd0);
    page.fill(ground);
    QPainter painter(&page);
    QtCanvas canvas;
    canvas.SetPainter(&painter);
    canvas.StretchPicture(docview::Rect{5, 5, 35, 35}, gif->Graphic());
    painter.end();
    int white = 0, ink = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        white += page.pixel(x, y) == qRgb(255, 255, 255);
        ink += qGray(page.pixel(x, y)) < 100;
      }
    EXPECT_EQ(white, 0) << name;
    EXPECT_GT(ink, 20) << name << ": the glyph itself is drawn";
  }
  // A JPEG's colours are not exact: no colour of it is taken away.
  testing::TempDir dir;
  QImage photo(8, 8, QImage::Format_RGB32);
  photo.fill(Qt::white);
  ASSERT_TRUE(photo.save(QString::fromStdString(dir / "p.jpg"), "JPEG"));
  auto jpg = loader.Load(dir / "p.jpg");
  ASSERT_TRUE(jpg);
  jpg->SetTransparent(true);
  const QImage& img = static_cast<const QtPicture&>(jpg->Graphic()).Image();
  EXPECT_EQ(qAlpha(img.pixel(0, 7)), 255);
}

// Browsing many pictured entries keeps only the shown entry's pictures, and
// a picture is read again each time its entry is shown, even when its file
// was replaced with one of the same size and modification time.
TEST_F(EntryViewTest, PicturesAreKeptOnlyWhileTheirEntryIsShown) {
  constexpr int kEntries = 24, kSide = 300;
  std::vector<std::pair<std::string, std::string>> entries;
  std::error_code ec;
  fs::create_directories(dir_ / "pics/images", ec);
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    QImage img(kSide, kSide, QImage::Format_RGB32);
    img.fill(QColor(10 * i, 0, 0));
    img.setPixelColor(0, kSide - 1, Qt::white);  // the colour a bitmap drops
    ASSERT_TRUE(img.save(QString::fromStdString(dir_ / ("pics/images/" + name)), "BMP"));
    entries.push_back({"zzpic" + std::to_string(100 + i), "<PIC>" + name + "</PIC>"});
  }
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "pics/d", testutil::MakeFiles(entries)));
  ASSERT_TRUE(WriteFileAtomic(dir_ / "pics/d.ini",
                              "[Mireth]\r\nNAME=pics\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                              "NRFILE=d.nr\r\nSELECTED=1\r\n")
                  .ok());
  auto w = Open();
  Search(*w, "zzpic");
  ASSERT_EQ(w->ResultRows()->rowCount(), kEntries);
  auto& loader = dynamic_cast<QtPictureLoader&>(w->PictureLoader());
  const long long one = QImage(kSide, kSide, QImage::Format_RGB32).sizeInBytes();
  for (int row = 0; row < kEntries; ++row) {
    SelectRow(*w, row);
    ASSERT_EQ(Shown(*w), QString::fromStdString("zzpic" + std::to_string(100 + row)));
    EXPECT_EQ(loader.held_images(), 1) << row;
    EXPECT_LE(loader.held_bytes(), 2 * one) << row;  // a format of the reader's choice
  }
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();

  // Entry 0's picture replaced in place, its time and size kept.
  const std::string p0 = dir_ / "pics/images/p0.bmp";
  struct stat before;
  ASSERT_EQ(stat(p0.c_str(), &before), 0);
  QImage green(kSide, kSide, QImage::Format_RGB32);
  green.fill(Qt::green);
  green.setPixelColor(0, kSide - 1, Qt::white);
  ASSERT_TRUE(green.save(QString::fromStdString(p0), "BMP"));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, p0.c_str(), times, 0), 0);
  const int decodes = loader.Decodes();
  SelectRow(*w, 0);
  EXPECT_EQ(loader.Decodes(), decodes + 1);
  const auto& pics = w->Form().entry_display()->Pictures();
  ASSERT_EQ(pics.size(), 1u);
  const QImage& shown = static_cast<const QtPicture&>(pics[0]->Graphic()).Image();
  EXPECT_EQ(shown.pixelColor(kSide / 2, kSide / 2), QColor(Qt::green));
}

}  // namespace
}  // namespace mireth::qt
