// The main window's dialogs, driven offscreen through the window's own
// buttons and menus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "base/file.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "prefs/favourites.h"
#include "qt/about_dialog.h"
#include "qt/doc_view_widget.h"
#include "qt/font_dialog.h"
#include "qt/gbk_qt.h"
#include "qt/main_window.h"
#include "qt/qt_canvas.h"
#include "qt/qt_print.h"
#include "qt/qt_test_app.h"
#include "qt/result_model.h"
#include "qt/setup_dialog.h"
#include "testing/temp_dir.h"

namespace mireth::qt {
namespace {

using app::Control;
using prefs::SetupControl;

// Converts a QString through QStringToGbk into the byte strings that dictionary names, settings
// and the files the program writes hold, so expected file contents can be compared byte for byte.
std::string G(const QString& s) { return QStringToGbk(s); }

// Each test gets a fresh temporary folder that stands as the program's directory, and collects in
// messages_ whatever the window would otherwise tell the user.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  // Writes a dictionary folder under the temporary directory with its name converted by G(), its
  // selected flag and its entries; the tests add them before Open() starts the window.
  void AddDict(const std::string& folder, const QString& name, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    testutil::AddDictFolder(dir_ / folder, G(name), selected, entries);
  }
  // Starts a main window whose program file, data directory and registry file all lie in the
  // temporary folder, then waits until it is exposed; a failed start is reported but the window is
  // still returned.
  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>();
    // The flag argument is ignored; only the text is kept, so tests can count messages and match
    // their wording.
    w->message_sink = [this](const QString& text, bool) { messages_ << text; };
    app::StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg"};
    Status s = w->Start(o);
    EXPECT_TRUE(s.ok()) << s.message();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // Runs the dialog the window opens through `act`, handing it to `drive`.
  template <class Dialog>
  void WithDialog(MainWindow& w, const std::function<void()>& act,
                  const std::function<void(Dialog&)>& drive) {
    // The window hands each dialog it opens to dialog_hook; the hook checks its type, shows it,
    // waits for exposure and lets `drive` act on it. An ASSERT inside the hook ends only the hook,
    // failing the test while `act` carries on.
    bool seen = false;
    w.dialog_hook = [&](QDialog* d) {
      auto* typed = dynamic_cast<Dialog*>(d);
      ASSERT_NE(typed, nullptr);
      seen = true;
      d->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
      drive(*typed);
      // The screenshot is taken after `drive`, so it shows the dialog as the test left it.
      if (!screenshot_.isEmpty()) d->grab().save(screenshot_);
    };
    act();
    // Cleared so that dialogs opened later in the test are not caught by a stale hook holding
    // references to this call's locals.
    w.dialog_hook = nullptr;
    EXPECT_TRUE(seen) << "no dialog was opened";
  }
  // Reads SELECTED from the [Mireth] section of the folder's d.ini; a missing key gives "" and an
  // unloadable file gives "<unreadable>", so neither can pass for a real value such as "0".
  std::string Selected(const std::string& folder) {
    auto ini = IniFile::Load(dir_ / (folder + "/d.ini"));
    return ini.ok() ? ini->Get("Mireth", "SELECTED").value_or("") : "<unreadable>";
  }

  testing::TempDir dir_;
  QStringList messages_;
  // Set by hand to look at a dialog.
  QString screenshot_ = qEnvironmentVariable("MIRETH_DIALOG_SHOT");
};

// BitBtn3 applies without closing, since the dialog is still visible afterwards; the switched mode
// button and the unchecked second dictionary must then show in the window's menu and in b's d.ini.
TEST_F(DialogsTest, OptionsButtonOpensTheQueryPageAndApplyReachesTheMenu) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}});
  AddDict("b", QStringLiteral("乙"), true, {{"ab", "2"}});
  auto w = Open();
  WithDialog<SetupDialog>(
      *w, [&] { w->Button(Control::SpeedButton2)->click(); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("选项设置"));
        EXPECT_EQ(d.Pages()->currentIndex(), 0);
        EXPECT_EQ(d.Pages()->tabText(1), QStringLiteral("历史记录"));
        EXPECT_TRUE(d.ModeButton(0)->isChecked());
        ASSERT_EQ(d.DictList()->count(), 2);
        EXPECT_EQ(d.DictList()->item(1)->text(), QStringLiteral("乙"));
        EXPECT_EQ(d.HisSeField()->HighLimit(), 200);
        d.ModeButton(1)->click();
        d.DictList()->item(1)->setCheckState(Qt::Unchecked);
        d.Button(SetupControl::BitBtn3)->click();
        EXPECT_TRUE(d.isVisible());
      });
  EXPECT_TRUE(w->Action(Control::MENU_Exact)->isChecked());
  EXPECT_FALSE(w->DictionaryAction(1)->isChecked());
  EXPECT_EQ(Selected("b"), "0");
}

TEST_F(DialogsTest, HistoryPageEditsInPlaceAndAppliesToTheTermBox) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}});
  auto w = Open();
  // Seeds a limit of 50 and two entries, which the dialog's history list must show.
  w->Form().ApplyHistory(50, {"one", "two"});
  WithDialog<SetupDialog>(
      *w, [&] { w->OpenSetup(prefs::kHistoryPage); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.Pages()->currentIndex(), 1);
        QListWidget* lv = d.HistoryList();
        ASSERT_EQ(lv->count(), 2);
        lv->setCurrentRow(0);
        // The modify button opens an in-place editor that takes focus, which is how the test finds
        // it.
        d.Button(SetupControl::BitBtn8)->click();  // modify
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "no editor opened";
        editor->setText(QStringLiteral("般若"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the edit is committed from the queue
        EXPECT_EQ(lv->item(0)->text(), QStringLiteral("般若"));
        // With the limit lowered to 3 and two rows present, the first add makes three rows and the
        // second must add nothing.
        d.HisSeField()->setValue(3);
        d.Button(SetupControl::BitBtn4)->click();  // add
        d.Button(SetupControl::BitBtn4)->click();  // limit reached
        EXPECT_EQ(lv->count(), 3);
        d.Button(SetupControl::BitBtn5)->click();  // apply
      });
  ASSERT_EQ(w->TermBox()->count(), 3);
  EXPECT_EQ(w->TermBox()->itemText(0), QStringLiteral("般若"));
  EXPECT_EQ(w->TermBox()->itemText(2), QStringLiteral("New Item"));
  // Rows are written with CRLF after each, the edited one converted by G().
  EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"),
            G(QStringLiteral("般若")) + "\r\ntwo\r\nNew Item\r\n");
}

// The limit takes the number typed, key by key, and is limited on apply;
// every row is written whatever the limit.
TEST_F(DialogsTest, HistoryLimitTakesATypedNumberAndApplyWritesEveryRow) {
  // Cases: typing 250 is stored as 200, the field's high limit, and typing 3 as 3; in both cases
  // all four rows stay in the term box and in history.txt, so a limit below the row count drops
  // nothing on apply.
  auto w = Open();
  w->Form().ApplyHistory(50, {"a", "b", "c", "d"});
  struct {
    QString typed;
    int stored;
  } cases[] = {{QStringLiteral("250"), 200}, {QStringLiteral("3"), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    WithDialog<SetupDialog>(
        *w, [&] { w->OpenSetup(prefs::kHistoryPage); },
        [&](SetupDialog& d) {
          QLineEdit* field = d.HisSeField()->findChild<QLineEdit*>();
          ASSERT_NE(field, nullptr);
          // Selecting the field's text first makes the typed keys replace the old value instead of
          // adding to it.
          field->selectAll();
          QTest::keyClicks(d.HisSeField(), c.typed);
          // The field shows the keys as typed, even 250; the limit only bites when apply stores
          // it.
          EXPECT_EQ(d.HisSeField()->text(), c.typed);
          d.Button(SetupControl::BitBtn5)->click();  // apply
        });
    EXPECT_EQ(w->Form().settings().HisNum, c.stored);
    EXPECT_EQ(w->TermBox()->count(), 4);
    EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"), "a\r\nb\r\nc\r\nd\r\n");
  }
  // The arrows keep within the range.
  WithDialog<SetupDialog>(
      *w, [&] { w->OpenSetup(prefs::kHistoryPage); },
      [&](SetupDialog& d) {
        // The range is 0 to 200: Up at 200 and Down at 0 leave the value, and Up from 0 gives 1.
        d.HisSeField()->setValue(200);
        QTest::keyClick(d.HisSeField(), Qt::Key_Up);
        EXPECT_EQ(d.HisSeField()->value(), 200);
        d.HisSeField()->setValue(0);
        QTest::keyClick(d.HisSeField(), Qt::Key_Down);
        EXPECT_EQ(d.HisSeField()->value(), 0);
        QTest::keyClick(d.HisSeField(), Qt::Key_Up);
        EXPECT_EQ(d.HisSeField()->value(), 1);
      });
}

// The content and list font dialogs: preset with name, size and colour,
// giving all of them back with the character set; no bold or italic.
TEST_F(DialogsTest, FontDialogsChooseAColourToo) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}});
  auto w = Open();
  // A reference to the live settings: values set here preset the dialog, and what it gives back is
  // read from the same object.
  auto& s = w->Form().settings();
  // The first installed family, so the dialog's family field has a real font to show; an empty
  // name means no font is installed.
  const std::string family = QStringToGbk(QFontDatabase::families().value(0));
  ASSERT_FALSE(family.empty()) << "no font installed";
  s.FontName = family;
  s.FontSize = 11;
  // Colours are stored with red in the low byte: 0x0000FF shows as QColor(255, 0, 0), and picking
  // QColor(0x12, 0x34, 0x56) later stores 0x563412.
  s.FontColor = 0x0000FF;  // red
  // The character set is not asked for in the dialog, yet it must come back unchanged as 134.
  s.FontCharset = 134;
  WithDialog<FontColorDialog>(
      *w, [&] { w->Button(Control::BitBtn3)->click(); },
      [&](FontColorDialog& d) {
        EXPECT_EQ(d.FamilyEdit()->text(), GbkToQString(family));
        EXPECT_EQ(d.SizeField()->value(), 11);
        EXPECT_EQ(d.Sample()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // No check boxes means no bold or italic choice is offered.
        EXPECT_TRUE(d.findChildren<QCheckBox*>().isEmpty());
        // color_picker stands in for a colour dialog: it writes the colour and returns true as if
        // the user confirmed it.
        d.color_picker = [](QColor& c) {
          c = QColor(0x12, 0x34, 0x56);
          return true;
        };
        QTest::mouseClick(d.ColorButton(), Qt::LeftButton);
        d.SizeField()->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(d.SizeField(), QStringLiteral("14"));
        d.accept();
      });
  EXPECT_EQ(s.FontName, family);
  EXPECT_EQ(s.FontSize, 14);
  EXPECT_EQ(s.FontColor, 0x563412);
  EXPECT_EQ(s.FontCharset, 134);
  // The accepted colour also reaches the content text style, not just the settings.
  EXPECT_EQ(w->Form().FStyle1().TextStyles[w->Form().ContentStyle()].Color, 0x563412);

  // A cancel changes nothing.
  WithDialog<FontColorDialog>(
      *w, [&] { w->Button(Control::BitBtn3)->click(); },
      [&](FontColorDialog& d) {
        // The picker accepts green, but reject() must discard it along with everything else.
        d.color_picker = [](QColor& c) {
          c = Qt::green;
          return true;
        };
        d.ColorButton()->click();
        d.reject();
      });
  EXPECT_EQ(s.FontColor, 0x563412);

  // The list font: the list's text takes the colour.
  WithDialog<FontColorDialog>(
      *w, [&] { w->Action(Control::N_LvFont)->trigger(); },
      [&](FontColorDialog& d) {
        d.color_picker = [](QColor& c) {
          c = QColor(0, 0x80, 0);
          return true;
        };
        d.ColorButton()->click();
        d.accept();
      });
  // The list font's colour goes both to LvFontColor and to the result list's text palette.
  EXPECT_EQ(s.LvFontColor, 0x008000);
  EXPECT_EQ(w->ResultList()->palette().color(QPalette::Text), QColor(0, 0x80, 0));
}

TEST_F(DialogsTest, FavouriteFromTheResultListIsChosenByDoubleClick) {
  AddDict("a", QStringLiteral("甲"), true, {{G(QStringLiteral("般若")), "1"}});
  auto w = Open();
  // Without a selected hit the pop-up item adds nothing.
  w->Action(Control::N33)->trigger();
  // No favourites file is written when the pop-up item finds no selected hit.
  EXPECT_FALSE(FileExists(dir_ / "ReUse.txt"));
  // A prefix search; BitBtn1Click runs it in the background, so the test polls SearchBusy() for up
  // to 30 s before reading the rows.
  w->TermBox()->setEditText(QStringLiteral("般"));
  w->Form().BitBtn1Click();
  QTRY_VERIFY_WITH_TIMEOUT(!w->Form().SearchBusy(), 30000);
  ASSERT_EQ(w->ResultRows()->rowCount(), 1);
  w->ResultList()->setCurrentIndex(w->ResultRows()->index(0, 0));
  w->Action(Control::N33)->trigger();
  EXPECT_EQ(prefs::LoadFavourites(dir_ / "ReUse.txt"),
            std::vector<std::string>{G(QStringLiteral("般若"))});

  // The term box is emptied so that its text afterwards can only come from the double click.
  w->TermBox()->setEditText(QString());
  WithDialog<SetupDialog>(
      *w, [&] { w->OpenSetup(prefs::kFavouritesPage); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.Pages()->currentIndex(), 2);
        QListWidget* lb = d.FavouritesList();
        ASSERT_EQ(lb->count(), 1);
        QRect r = lb->visualItemRect(lb->item(0));
        // A single click selects the item first; the double click must then close the dialog, put
        // the favourite in the term box and leave no search running.
        QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_FALSE(d.isVisible());
      });
  EXPECT_EQ(w->TermBox()->currentText(), QStringLiteral("般若"));
  EXPECT_FALSE(w->Form().SearchBusy());
}

// A grey page image read from a binary PGM file.
struct Gray {
  // Pixels are one byte each, row by row, w per row; Dark() counts values below 128.
  int w = 0, h = 0;
  std::string px;
  bool Dark(int x, int y) const { return static_cast<unsigned char>(px[y * w + x]) < 128; }
  // The first dark column and row, or -1.
  int FirstDarkColumn() const {
    // Scans column by column, so the result is the leftmost column holding any dark pixel;
    // FirstDarkRow scans row by row for the topmost.
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (Dark(x, y)) return x;
    return -1;
  }
  int FirstDarkRow() const {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Dark(x, y)) return y;
    return -1;
  }
  // Size of the dark block whose top-left corner is (x, y).
  QSize BlockAt(int x, int y) const {
    // Measures only the dark run rightwards along row y and the dark run downwards along column x;
    // pixels inside the rectangle are not checked.
    int r = x, b = y;
    while (r < w && Dark(r, y)) ++r;
    while (b < h && Dark(x, b)) ++b;
    return QSize(r - x, b - y);
  }
};

// Returns a Gray with w == 0 when the file cannot be read or does not start with P5, which callers
// check before use.
Gray ReadPgm(const std::string& path) {
  Gray g;
  auto data = ReadWholeFile(path);
  if (!data.ok()) return g;
  std::string s = *data;
  // "P5\n<w> <h>\n255\n" then the pixels.
  size_t pos = 0;
  // Skips whitespace and whole '#' comment lines, then returns the next run of non-space
  // characters and leaves pos just after it.
  auto token = [&] {
    for (;;) {
      while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
      if (pos >= s.size() || s[pos] != '#') break;
      while (pos < s.size() && s[pos] != '\n') ++pos;  // a comment line
    }
    size_t b = pos;
    while (pos < s.size() && !isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    return s.substr(b, pos - b);
  };
  if (token() != "P5") return g;
  g.w = std::stoi(token());
  g.h = std::stoi(token());
  // The maximum value is read and skipped.
  token();
  // The header ends with one whitespace byte after the maximum value; pos + 1 steps over it to the
  // first pixel.
  g.px = s.substr(pos + 1);
  return g;
}

// Renders every page of a PDF at `dpi` into page1.pgm, page2.pgm, ... in
// dir; returns the number of pages.
int RenderPdf(const std::string& pdf, const std::string& dir, int dpi) {
  // Ghostscript writes each page as a raw PGM at `dpi`; the %d in the output name numbers pages
  // from 1.
  QProcess gs;
  gs.start(QStringLiteral("gs"),
           {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
            QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
            QStringLiteral("-r%1").arg(dpi), QStringLiteral("-o"),
            QString::fromStdString(dir + "page%d.pgm"), QString::fromStdString(pdf)});
  // A run that times out after 60 s or exits non-zero fails the test and gives -1.
  if (!gs.waitForFinished(60000) || gs.exitCode() != 0) {
    ADD_FAILURE() << "gs failed (is ghostscript installed?): "
                  << gs.readAllStandardError().toStdString();
    return -1;
  }
  // Counts pages by probing page1.pgm, page2.pgm, ... until one is missing.
  int n = 0;
  while (FileExists(dir + "page" + std::to_string(n + 1) + ".pgm")) ++n;
  return n;
}

class OutputCommandsTest : public DialogsTest {
 protected:
  // A solid black picture and glyph; a document of several pages.
  void Fill(MainWindow& w, int lines) {
    // Sets a 16 x 16 style on a white background with every text style black, so text, the glyph
    // and the picture all count as dark in rendered pages. style_, glyph_ and picture_ are handed
    // to the view by address, so they are fixture members that outlive each test's window.
    docview::TDocView& v = w.ContentWidget()->View();
    style_.Width = 16;
    style_.Height = 16;
    style_.Color = docview::clWhite;
    for (int i = 0; i < style_.TextStyles.Count(); ++i) style_.TextStyles[i].Color = 0;
    v.SetStyle(&style_);
    v.AddFromNewLine(G(QStringLiteral("阿弥陀佛")), 0);
    v.AddQz(G(QStringLiteral("阿")), &glyph_);
    v.AddPicture(&picture_);
    for (int i = 0; i < lines; ++i) v.AddFromNewLine("line " + std::to_string(i), 0);
    v.Format();
    // The shown title is the name the save and bitmap commands build their file names from.
    w.Form().SetShownTitle(G(QStringLiteral("阿弥陀佛")));
  }
  static QImage Black(int w, int h) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::black);
    return i;
  }

  docview::TDVStyle style_;
  QtPicture glyph_{Black(16, 16)};
  QtPicture picture_{Black(300, 200)};
};

TEST_F(OutputCommandsTest, PrintingToPdfKeepsMarginsLeavesPicturesOutAndScalesGlyphs) {
  auto w = Open();
  Fill(*w, 80);
  std::string pdf = dir_ / "out.pdf";
  // Stands in for the print dialog: PDF output on A4 with zero printer margins, 300 dpi, two
  // copies; returning true confirms the job.
  w->Output()->print_dialog_hook = [&](QPrinter* p) {
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(pdf));
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    p->setResolution(300);
    p->setCopyCount(2);
    return true;
  };
  w->Button(Control::BitBtn5)->click();
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
  int pages = w->DvPrint1().GetPagesCount();
  ASSERT_GE(pages, 2);
  // A printer that handles copies itself puts each page once in the PDF; otherwise every page
  // appears twice.
  const int copies = w->Printer()->supportsMultipleCopies() ? 1 : 2;
  ASSERT_EQ(RenderPdf(pdf, dir_.path(), 100), pages * copies);

  // At 100 dpi 20 mm are 78.7 px; the first text sits 5 screen pixels
  // (5.2 px) further in, and the glyph's 16 screen pixels print 16.7 px.
  Gray p1 = ReadPgm(dir_ / "page1.pgm");
  // The printer margins are zero, so the 79 px offsets checked below are the program's own 20 mm
  // margins.
  ASSERT_GT(p1.w, 0);
  EXPECT_NEAR(p1.FirstDarkColumn(), 79 + 5, 3);
  int top = p1.FirstDarkRow();
  // The first text must start within 20 px below the top margin.
  EXPECT_GE(top, 79);
  EXPECT_LT(top, 79 + 20);
  // The glyph is the only solid block; the picture, 300 x 200, is not there.
  bool glyph_found = false;
  // The first dark run of 10 px or more in both directions is taken as the glyph: 16 screen pixels
  // at 100 / 96 give 16.7, checked as 17 ± 2.
  for (int y = 79; y < p1.h - 79 && !glyph_found; ++y)
    for (int x = 79; x < p1.w - 79 && !glyph_found; ++x) {
      QSize b = p1.BlockAt(x, y);
      if (b.width() >= 10 && b.height() >= 10) {
        glyph_found = true;
        EXPECT_NEAR(b.width(), 17, 2);
        EXPECT_NEAR(b.height(), 17, 2);
      }
    }
  EXPECT_TRUE(glyph_found);
  // Nothing is drawn in the bottom margin of any page.
  for (int n = 1; n <= pages; ++n) {
    // The bottom 78 rows of each page, just inside the 78.7 px margin, must hold no dark pixel.
    Gray g = ReadPgm(dir_ / ("page" + std::to_string(n) + ".pgm"));
    for (int y = g.h - 78; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) ASSERT_FALSE(g.Dark(x, y)) << "page " << n << " y " << y;
  }
}

TEST_F(OutputCommandsTest, APrinterThatCannotStartShowsTheError) {
  auto w = Open();
  Fill(*w, 3);
  w->Output()->print_dialog_hook = [&](QPrinter* p) {
    // The output file lies in a folder that does not exist, so the job cannot start and exactly
    // one message must say so.
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(dir_ / "missing/out.pdf"));
    return true;
  };
  w->Action(Control::MENU_Print)->trigger();
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("The printer could not start the print job")))
      << messages_[0].toStdString();
}

TEST_F(OutputCommandsTest, BitmapsOfEveryPageLandInTheCurrentDirectory) {
  auto w = Open();
  Fill(*w, 120);
  w->Printer()->setOutputFormat(QPrinter::PdfFormat);
  w->Printer()->setPageSize(QPageSize(QPageSize::A4));
  w->Printer()->setResolution(300);
  std::string old = QDir::currentPath().toStdString();
  // The bitmaps go to the current directory, which is switched to the temporary folder and
  // restored right after the command, before any assertion can end the test early.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.path())));
  w->Action(Control::PrintToBmp)->trigger();
  QDir::setCurrent(QString::fromStdString(old));
  int pages = w->DvPrint1().GetPagesCount();
  ASSERT_GE(pages, 3) << "the document is made for three pages or more";
  // No bitmap numbered one past the page count: one file per page.
  EXPECT_FALSE(FileExists(dir_ / ("阿弥陀佛" + std::to_string(pages + 1) + ".bmp")));
  // The status bar names what was written, and where.
  const QString status = w->Panel(4)->text();
  EXPECT_TRUE(status.contains(QStringLiteral("阿弥陀佛1.bmp")) &&
              status.contains(QStringLiteral("阿弥陀佛%1.bmp").arg(pages)) &&
              status.contains(QDir::cleanPath(QString::fromStdString(dir_.path()))))
      << status.toStdString();
  // Each bitmap is as wide as the printable area at 96 dpi: a 190 mm paint rect gives 190 / 25.4 *
  // 96 = 718 px, within 2.
  for (int n = 1; n <= pages; ++n) {
    QImage img(QDir(QString::fromStdString(dir_.path()))
                   .filePath(QStringLiteral("阿弥陀佛%1.bmp").arg(n)));
    ASSERT_FALSE(img.isNull()) << n;
    // The printable area of the page at the screen's resolution.
    EXPECT_NEAR(img.width(),
                w->Printer()->pageLayout().paintRect(QPageLayout::Millimeter).width() / 25.4 * 96,
                2);
    if (n == 1) {
      // The picture is in the bitmap: a block of its own size.
      bool found = false;
      // A dark pixel whose offsets (299, 199) and (150, 100) are also dark marks the corners and
      // centre of the 300 x 200 picture, drawn at full size here, unlike in print.
      for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
          if (qGray(img.pixel(x, y)) < 128 && x + 299 < img.width() && y + 199 < img.height() &&
              qGray(img.pixel(x + 299, y + 199)) < 128 && qGray(img.pixel(x + 150, y + 100)) < 128)
            found = true;
      EXPECT_TRUE(found) << "picture missing from the first bitmap";
    }
  }
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(OutputCommandsTest, SaveSuggestsTheTitleAndWritesCrLfText) {
  auto w = Open();
  // With nothing shown, saving opens no file dialog, so the unset save hook is never reached.
  w->Button(Control::BitBtn6)->click();  // empty view: no dialog
  Fill(*w, 2);
  // The suggested name drops the '/' and turns the trailing 0xFF byte into '?', as the check below
  // expects.
  w->Form().SetShownTitle(G(QStringLiteral("阿/弥")) + "\xFF");
  QString suggested;
  std::string path = dir_ / "saved.txt";
  w->Output()->save_dialog_hook = [&](const QString& s) {
    suggested = s;
    return QString::fromStdString(path);
  };
  w->Action(Control::MENU_SaveAs)->trigger();
  EXPECT_EQ(suggested, QStringLiteral("阿弥?"));
  EXPECT_EQ(*ReadWholeFile(path), w->ContentWidget()->View().SaveTextToString(100));
  // The saved text separates lines with CRLF.
  EXPECT_NE(ReadWholeFile(path)->find("\r\nline 1"), std::string::npos);
}

TEST_F(OutputCommandsTest, PopupMenuOffersCopyOnlyWithASelection) {
  auto w = Open();
  Fill(*w, 2);
  QAction* copy = w->Action(Control::PopMenu_Copy);
  // aboutToShow is emitted by hand, as the menu would before showing, so the window updates which
  // items are enabled.
  emit w->ContentMenu()->aboutToShow();
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_TRUE(w->Action(Control::PopMenu_SelectAll)->isEnabled());
  w->Action(Control::PopMenu_SelectAll)->trigger();
  emit w->ContentMenu()->aboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  // The copied text starts with the first line, with or without a leading line break.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("\r\n阿弥陀佛")) ||
              QGuiApplication::clipboard()->text().startsWith(QStringLiteral("阿弥陀佛")));
}

TEST_F(DialogsTest, AboutBoxAndHelpOpenThroughTheDesktop) {
  auto w = Open();
  std::vector<QUrl> opened;
  // The hook records every URL the window asks the desktop to open and reports success, so no
  // browser starts.
  SetDesktopOpenHook([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  WithDialog<AboutDialog>(
      *w, [&] { w->Action(Control::MENU_About)->trigger(); },
      [&](AboutDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("关于Mireth"));
        // The about box has a fixed size of 312 x 227.
        EXPECT_EQ(d.size(), QSize(312, 227));
        EXPECT_TRUE(d.VersionLabel()->text().startsWith(QStringLiteral("版本: V")));
        EXPECT_TRUE(d.UserLabel()->text().startsWith(QStringLiteral("用  户:")));
        EXPECT_TRUE(d.ComputerLabel()->text().startsWith(QStringLiteral("机算机:")));
        EXPECT_TRUE(d.OsLabel()->text().startsWith(QStringLiteral("Linux ")));
        QTest::mouseClick(d.WebLabel(), Qt::LeftButton);
        d.OkButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
      });
  w->Button(Control::BitBtn4)->click();
  // Reset so later tests do not use this test's hook, which refers to its locals.
  SetDesktopOpenHook(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://vesk.example.org/mireth")));
  // Help opens mireth.html in the program's directory as a local file.
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString(dir_ / "mireth.html")));
  EXPECT_TRUE(messages_.isEmpty());
}

// Without a browser the desktop opens nothing: the user is told where the
// guide (or the address) is and that a browser is needed.
TEST_F(DialogsTest, HelpAndTheAboutLinkSayWhenNothingCanOpenThem) {
  // With every open failing, help by button, help by menu and the about box's link each give one
  // message: the first two name the guide's path, the third the web address, all mentioning a
  // browser.
  auto w = Open();
  SetDesktopOpenHook([](const QUrl&) { return false; });
  w->Button(Control::BitBtn4)->click();
  w->Action(Control::MENU_Content)->trigger();
  WithDialog<AboutDialog>(
      *w, [&] { w->Action(Control::MENU_About)->trigger(); },
      [&](AboutDialog& d) {
        QTest::mouseClick(d.WebLabel(), Qt::LeftButton);
        d.OkButton()->click();
      });
  SetDesktopOpenHook(nullptr);
  ASSERT_EQ(messages_.size(), 3);
  const QString guide = QString::fromStdString(dir_ / "mireth.html");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(messages_[i].contains(guide)) << messages_[i].toStdString();
    EXPECT_TRUE(messages_[i].contains(QStringLiteral("浏览器")));
  }
  EXPECT_TRUE(messages_[2].contains(QStringLiteral("https://vesk.example.org/mireth")));
  EXPECT_TRUE(messages_[2].contains(QStringLiteral("浏览器")));
}

}  // namespace
}  // namespace mireth::qt
