/*
 * Drives the real main window end to end: each test writes dictionary folders into a fresh
 * temporary directory, opens the window on it, types or clicks as a user would, waits for the
 * search to go idle and then reads the result model, status panels, menu actions and the files the
 * program writes. Messages go into a list instead of modal boxes, so no test waits for a user. The
 * window must be opened after the dictionaries are added, because Start reads them; results are
 * checked only after WaitIdle, because a search runs in the background and rows arrive while it
 * runs.
 */
#include "qt/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <cstdlib>

#include "base/file.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "qt/gbk_qt.h"
#include "qt/qt_test_app.h"
#include "qt/result_model.h"
#include "testing/temp_dir.h"

namespace mireth::qt {
namespace {

using app::Control;

// Turns text into the GBK bytes that the dictionaries and the form hold, so fixture terms and
// LastTerm compare in the same encoding.
std::string G(const QString& s) { return QStringToGbk(s); }

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  void AddDict(const std::string& folder, const QString& name, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    // The folder is relative to the temporary directory; the selected flag decides whether the
    // dictionary is checked at start (an unselected one starts unchecked in the Option menu).
    testutil::AddDictFolder(dir_ / folder, G(name), selected, entries);
  }
  // Entries t0 to t(n-1), each with "abc x " and 200 q's, so a full-text search for "x" hits every
  // entry, and with 50000 entries a search runs long enough to be stopped or interrupted by a
  // close.
  void AddBig(int n) {
    std::vector<std::pair<std::string, std::string>> e;
    for (int i = 0; i < n; ++i)
      e.emplace_back("t" + std::to_string(i), "abc x " + std::string(200, 'q'));
    AddDict("big", QStringLiteral("big"), true, e);
  }
  // Messages are caught by message_sink, so no modal box blocks the test. A failed Start is only
  // an EXPECT, so the test still goes on with the window. The result of the activation wait is
  // ignored, so a desktop that withholds focus does not fail the test at this point.
  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>();
    w->message_sink = [this](const QString& text, bool) { messages_ << text; };
    app::StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg"};
    Status s = w->Start(o);
    EXPECT_TRUE(s.ok()) << s.message();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get());
    return w;
  }
  // Processes events and polls for up to 30 seconds until the form reports no search running; rows
  // and panel texts are final only after that.
  static void WaitIdle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.Form().SearchBusy(), 30000); }
  // Column 0 is the term; rows are read in model order, which is the order the tests expect hits
  // to be listed.
  static QStringList Rows(MainWindow& w) {
    QStringList out;
    for (int r = 0; r < w.ResultRows()->rowCount(); ++r)
      out << w.ResultRows()->index(r, 0).data().toString();
    return out;
  }
  // Keys go to the combo box, which has the focus on a desktop and hands
  // them to its line edit itself.
  static void TypeAndEnter(MainWindow& w, const QString& text) {
    // Clearing first stops the previous term from prefixing the new one.
    w.TermBox()->lineEdit()->clear();
    // A Chinese character arrives as a key event carrying its text.
    for (QChar ch : text) {
      // ASCII goes as an ordinary key click; any other character has no key code, so it is sent as
      // a press and a release of Key_unknown that carry the character as text.
      if (ch.unicode() < 128) {
        QTest::keyClick(w.TermBox(), ch.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, w.TermBox(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w.TermBox(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
      }
    }
    // Return starts the search of whatever the line edit now holds.
    QTest::keyClick(w.TermBox(), Qt::Key_Return);
  }

  // Holds the dictionary folders, history.txt and the config path for one test; messages_ collects
  // the text of every message.
  testing::TempDir dir_;
  QStringList messages_;
};

// Both dictionaries are selected, so panel 0 reads 2 available and 2 chosen. The term "ab" finds
// ab and abc in 甲, then abd in 乙, and the count 3 appears both in panel 4 and in the term column's
// header.
TEST_F(MainWindowTest, TypedTermAndEnterListRowsAndTheCount) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}, {"abc", "2"}});
  AddDict("b", QStringLiteral("乙"), true, {{"abd", "3"}});
  auto w = Open();
  // Only the first nine characters are compared, so the version text after "V" may be anything.
  EXPECT_EQ(w->windowTitle().left(9), QStringLiteral("Mireth  V"));
  EXPECT_EQ(w->size(), QSize(734, 455));
  EXPECT_EQ(w->Panel(0)->text(), QStringLiteral("2本辞典可用/选择了2本辞典"));
  EXPECT_TRUE(w->TermBox()->hasFocus());

  TypeAndEnter(*w, QStringLiteral("ab"));
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), (QStringList{"ab", "abc", "abd"}));
  for (int row : {0, 1})
    EXPECT_EQ(w->ResultRows()->index(row, 1).data().toString(), QStringLiteral("甲"));
  EXPECT_EQ(w->ResultRows()->index(2, 1).data().toString(), QStringLiteral("乙"));
  EXPECT_EQ(w->Panel(4)->text(), QStringLiteral("检索完成。共找到3条"));
  EXPECT_EQ(w->ResultRows()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("词条[3]"));
  EXPECT_EQ(w->Button(Control::BitBtn1)->text(), QStringLiteral("查找"));
  // The history file holds one term per line, with CRLF endings.
  EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"), "ab\r\n");
  EXPECT_EQ(w->TermBox()->count(), 1);
}

// The list moves by rows as a list does: Home and End reach the first and
// last hit (a table's own keys would move between a row's cells).
TEST_F(MainWindowTest, ListKeysMoveByRows) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}, {"abc", "2"}, {"abd", "3"}});
  auto w = Open();
  TypeAndEnter(*w, QStringLiteral("ab"));
  WaitIdle(*w);
  ASSERT_EQ(Rows(*w), (QStringList{"ab", "abc", "abd"}));
  QAbstractItemView* list = w->ResultList();
  list->setFocus();
  list->setCurrentIndex(w->ResultRows()->index(1, 0));
  // Each step gives the key, the row that must be current afterwards and the title the form must
  // show. Starting on row 1: End goes to 2, Right stays on 2, Home goes to 0, Left stays on 0 and
  // Down goes to 1.
  const struct {
    Qt::Key key;
    int row;
    const char* shown;
  } steps[] = {{Qt::Key_End, 2, "abd"},
               {Qt::Key_Right, 2, "abd"},
               {Qt::Key_Home, 0, "ab"},
               {Qt::Key_Left, 0, "ab"},
               {Qt::Key_Down, 1, "abc"}};
  for (const auto& step : steps) {
    QTest::keyClick(list, step.key);
    EXPECT_EQ(list->currentIndex().row(), step.row) << step.key;
    EXPECT_EQ(w->Form().shown_title(), step.shown) << step.key;
    // Reaching a row keeps the titles in sight.
    if (step.key == Qt::Key_End || step.key == Qt::Key_Home) {
      EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << step.key;
    }
  }
}

// A longer term in the history must not complete what is typed: Enter
// searches the typed term, and the drop-down still lists the history.
TEST_F(MainWindowTest, TermBoxSearchesWhatWasTypedNotAHistoryCompletion) {
  // The history holds 佛陀 and abc. Typing their prefixes 佛 and a must search exactly the prefix. An
  // empty selection shows that no completed tail was added: a completion would leave the added
  // part selected.
  AddDict("a", QStringLiteral("甲"), true,
          {{G(QStringLiteral("佛")), "1"}, {G(QStringLiteral("佛陀")), "2"}, {"abc", "3"}});
  auto w = Open();
  TypeAndEnter(*w, QStringLiteral("佛陀"));
  WaitIdle(*w);
  TypeAndEnter(*w, QStringLiteral("abc"));
  WaitIdle(*w);
  ASSERT_EQ(w->TermBox()->count(), 2);

  struct {
    QString typed;
    QStringList rows;
  } cases[] = {
      {QStringLiteral("佛"), {QStringLiteral("佛"), QStringLiteral("佛陀")}},
      {QStringLiteral("a"), {QStringLiteral("abc")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    TypeAndEnter(*w, c.typed);
    WaitIdle(*w);
    EXPECT_EQ(w->TermBox()->currentText(), c.typed);
    EXPECT_EQ(w->TermBox()->lineEdit()->selectedText(), QString());
    EXPECT_EQ(w->Form().LastTerm(), G(c.typed));
    EXPECT_EQ(Rows(*w), c.rows);
  }
  // The drop-down keeps the history, newest first.
  EXPECT_EQ(w->TermBox()->itemText(0), QStringLiteral("a"));
  // Four distinct terms were searched (佛陀, abc, 佛, a), and each one stays in the drop-down.
  EXPECT_EQ(w->TermBox()->count(), 4);
}

// The entry is stored in simplified form (菩萨). The traditional 菩薩 finds it only while Variants is
// checked, which it is at start. Triggering the item clears SearchVariants, and the same term then
// finds nothing.
TEST_F(MainWindowTest, ScriptInsensitiveLookupIsAnOptionMenuCheckItem) {
  AddDict("a", QStringLiteral("甲"), true, {{G(QStringLiteral("菩萨")), "1"}});
  auto w = Open();
  QAction* variants = w->Action(Control::MENU_Variants);
  ASSERT_NE(variants, nullptr);
  EXPECT_EQ(variants->text(), QStringLiteral("繁简通查(&Variants)"));
  EXPECT_TRUE(variants->isCheckable());
  EXPECT_TRUE(variants->isChecked());
  // setText puts the term in directly, without key events.
  w->TermBox()->lineEdit()->setText(QStringLiteral("菩薩"));
  QTest::keyClick(w->TermBox(), Qt::Key_Return);
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), QStringList{QStringLiteral("菩萨")});

  variants->trigger();
  EXPECT_FALSE(variants->isChecked());
  EXPECT_FALSE(w->Form().settings().SearchVariants);
  w->TermBox()->lineEdit()->setText(QStringLiteral("菩薩"));
  QTest::keyClick(w->TermBox(), Qt::Key_Return);
  WaitIdle(*w);
  EXPECT_TRUE(Rows(*w).isEmpty());
}

TEST_F(MainWindowTest, InputMethodCommitTypesChineseIntoTheTermBox) {
  AddDict("a", QStringLiteral("甲"), true, {{G(QStringLiteral("菩萨")), "1"}});
  auto w = Open();
  QLineEdit* edit = w->TermBox()->lineEdit();
  // The pre-edit "pusa" is an uncommitted composition. The commit replaces it with 菩萨, so the edit
  // holds only the committed text.
  QInputMethodEvent preedit(QStringLiteral("pusa"), {});
  QApplication::sendEvent(edit, &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("菩萨"));
  QApplication::sendEvent(edit, &commit);
  EXPECT_EQ(w->TermBox()->currentText(), QStringLiteral("菩萨"));
  QTest::keyClick(edit, Qt::Key_Return);
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), QStringList{QStringLiteral("菩萨")});
}

TEST_F(MainWindowTest, StopKeepsTheRowsFoundSoFar) {
  AddBig(50000);
  auto w = Open();
  // SpeedButton6 selects full-text search, and its state shows on the MENU_SearchAll item.
  w->Button(Control::SpeedButton6)->click();  // full text
  EXPECT_TRUE(w->Action(Control::MENU_SearchAll)->isChecked());
  TypeAndEnter(*w, QStringLiteral("x"));
  // While a search runs, BitBtn1 reads 停止 and clicking it stops the search.
  EXPECT_EQ(w->Button(Control::BitBtn1)->text(), QStringLiteral("停止"));
  EXPECT_TRUE(w->ProgressBar()->isVisible());
  w->Button(Control::BitBtn1)->click();
  WaitIdle(*w);
  int rows = w->ResultRows()->rowCount();
  EXPECT_EQ(w->Panel(4)->text(), QStringLiteral("检索完成。共找到%1条").arg(rows));
  EXPECT_FALSE(w->ProgressBar()->isVisible());
  // The rows kept after the stop are in dictionary order: sampling every 997th row, row r must
  // read t<r>, for example row 997 reads t997.
  for (int r = 0; r < rows; r += 997)
    ASSERT_EQ(w->ResultRows()->index(r, 0).data().toString(), QStringLiteral("t%1").arg(r));
}

// Ctrl+B searches A and Ctrl+N then searches B. The history file reads the same before and after,
// so moving back and forward does not reorder the history.
TEST_F(MainWindowTest, BackAndForwardSearchWithoutReordering) {
  AddDict("a", QStringLiteral("甲"), true, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
  auto w = Open();
  for (const char* t : {"A", "B", "C"}) {
    TypeAndEnter(*w, QString::fromLatin1(t));
    WaitIdle(*w);
  }
  EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"), "C\r\nB\r\nA\r\n");
  QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
  WaitIdle(*w);
  EXPECT_EQ(w->TermBox()->currentText(), QStringLiteral("A"));
  EXPECT_EQ(Rows(*w), QStringList{"A"});
  QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier);
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), QStringList{"B"});
  EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"), "C\r\nB\r\nA\r\n");
}

TEST_F(MainWindowTest, DictionaryItemsOfTheOptionMenuToggleAndWriteDescriptors) {
  AddDict("a", QStringLiteral("甲"), true, {{"t", "c"}});
  AddDict("b", QStringLiteral("乙"), false, {{"t", "c"}});
  auto w = Open();
  // Dictionary numbers start at 0 while captions count from 1 with an accelerator, so number 1
  // reads "&2.乙".
  QAction* second = w->DictionaryAction(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), QStringLiteral("&2.乙"));
  EXPECT_FALSE(second->isChecked());
  EXPECT_EQ(w->OptionMenu()->actions().back(), second);
  // Triggering the item checks it and writes SELECTED=1 into the folder's d.ini under the Mireth
  // section. The next search then finds "t" once in each dictionary.
  second->trigger();
  EXPECT_TRUE(second->isChecked());
  auto ini = IniFile::Load(dir_ / "b/d.ini");
  ASSERT_TRUE(ini.ok());
  EXPECT_EQ(ini->Get("Mireth", "SELECTED").value_or(""), "1");

  TypeAndEnter(*w, QStringLiteral("t"));
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), (QStringList{"t", "t"}));
}

// Installed: the shared dictionary is listed with its folder as the item's
// hint, and a search writes the history into the user's folder only.
TEST_F(MainWindowTest, InstalledWindowReadsSharedDictionariesAndWritesToTheUser) {
  // data_folders lists the user folder first and the shared folder second. The dictionary exists
  // only in the shared folder, and the program path is under bin.
  ASSERT_TRUE(MakeDir(dir_ / "user").ok() && MakeDir(dir_ / "share").ok());
  AddDict("share/demo", QStringLiteral("示例"), true, {{"Buddha", "c"}});
  auto w = std::make_unique<MainWindow>();
  w->message_sink = [this](const QString& text, bool) { messages_ << text; };
  app::StartOptions o{dir_ / "bin/mireth", dir_ / "bin/", dir_ / "config/Vesk/Mireth.reg"};
  o.data_folders = {dir_ / "user/", dir_ / "share/"};
  ASSERT_TRUE(w->Start(o).ok());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QAction* demo = w->DictionaryAction(0);
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->text(), QStringLiteral("&1.示例"));
  // The hint is the dictionary's folder with a trailing slash, and the Option menu shows hints.
  EXPECT_EQ(demo->toolTip(), QString::fromStdString(dir_ / "share/demo/"));
  EXPECT_TRUE(w->OptionMenu()->toolTipsVisible());

  TypeAndEnter(*w, QStringLiteral("Buddha"));
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), QStringList{"Buddha"});
  auto history = ReadWholeFile(dir_ / "user/history.txt");
  ASSERT_TRUE(history.ok()) << history.status().message();
  EXPECT_EQ(*history, "Buddha\r\n");
  // The history goes to the user folder and never to the shared one, and no message is raised on
  // the way.
  EXPECT_FALSE(PathExists(dir_ / "share/history.txt"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

// A plain M types "m". With F3 held down, M runs the dictionary manager handler once and types
// nothing, so the text is still the earlier "m". Ctrl+Q on the window runs the reload handler.
// processEvents lets the posted commands run before the counts are read.
TEST_F(MainWindowTest, F3WithMOpensTheManagerAndMAloneTypes) {
  auto w = Open();
  int managers = 0;
  w->Form().SetOnDictMng([&] { ++managers; });
  QLineEdit* edit = w->TermBox()->lineEdit();
  edit->clear();
  QTest::keyClick(edit, Qt::Key_M);
  EXPECT_EQ(edit->text(), QStringLiteral("m"));
  QTest::keyPress(edit, Qt::Key_F3);
  QTest::keyClick(edit, Qt::Key_M);
  QTest::keyRelease(edit, Qt::Key_F3);
  QCoreApplication::processEvents();
  EXPECT_EQ(managers, 1);
  EXPECT_EQ(edit->text(), QStringLiteral("m"));

  int reloads = 0;
  w->Form().SetOnReloadQz([&] { ++reloads; });
  QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(reloads, 1);
}

// Runs twenty times over the same directory. SpeedButton6 toggles, so it is clicked only when it
// is not already checked. A term found nowhere makes the search scan all 50000 entries, so the
// close always lands mid-search. By the time close returns, no search thread may remain. Posted
// messages are drained before the window is destroyed.
TEST_F(MainWindowTest, ClosingDuringAFullTextSearchNeverHangs) {
  AddBig(50000);
  for (int i = 0; i < 20; ++i) {
    auto w = Open();
    if (!w->Button(Control::SpeedButton6)->isChecked()) w->Button(Control::SpeedButton6)->click();
    TypeAndEnter(*w, QStringLiteral("never there"));
    EXPECT_TRUE(w->Form().SearchBusy());
    w->close();
    EXPECT_EQ(w->Form().search_thread(), nullptr);
    QCoreApplication::processEvents();  // drains posted before the close
    w.reset();
  }
}

// A term of spaces only gives exactly one message and starts no search.
TEST_F(MainWindowTest, EmptyTermIsRefusedWithAMessage) {
  AddDict("a", QStringLiteral("甲"), true, {{"t", "c"}});
  auto w = Open();
  TypeAndEnter(*w, QStringLiteral("   "));
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0], QStringLiteral("请输入查询词条!"));
  EXPECT_FALSE(w->Form().SearchBusy());
}

}  // namespace
}  // namespace mireth::qt

namespace mireth::qt {
namespace {

// Passage lookup from the Option menu: a pasted passage of several lines
// lists its terms in passage order, and a row shows its entry.
TEST_F(MainWindowTest, PassageModeCutsAPastedPassage) {
  AddDict(
      "a", QStringLiteral("甲"), true,
      {{G(QStringLiteral("佛陀")), G(QStringLiteral("觉者"))}, {G(QStringLiteral("四圣谛")), "c"}});
  AddDict("b", QStringLiteral("乙"), true, {{G(QStringLiteral("佛陀")), "b"}});
  auto w = Open();
  QAction* passage = w->Action(Control::MENU_Passage);
  ASSERT_NE(passage, nullptr);
  EXPECT_EQ(passage->text(), QStringLiteral("分词(&Passage)"));
  passage->trigger();
  EXPECT_TRUE(passage->isChecked());
  EXPECT_FALSE(w->Action(Control::MENU_Normal)->isChecked());

  QGuiApplication::clipboard()->setText(QStringLiteral("佛陀说四圣谛，\n四圣谛者。"));
  w->TermBox()->lineEdit()->clear();
  w->TermBox()->lineEdit()->paste();
  QTest::keyClick(w->TermBox(), Qt::Key_Return);
  WaitIdle(*w);
  EXPECT_EQ(Rows(*w), (QStringList{QStringLiteral("佛陀"), QStringLiteral("佛陀"),
                                   QStringLiteral("四圣谛")}));
  EXPECT_EQ(w->ResultRows()->index(1, 1).data().toString(), QStringLiteral("乙"));
  EXPECT_EQ(w->Panel(4)->text(), QStringLiteral("分词完成。共找到2个词条"));
  EXPECT_TRUE(messages_.isEmpty());

  w->ResultList()->setCurrentIndex(w->ResultRows()->index(0, 0));
  EXPECT_EQ(GbkToQString(w->Form().shown_title()), QStringLiteral("佛陀"));
  // When MIRETH_SCREENSHOT is set, the window image is saved to the path it names.
  if (const char* shot = std::getenv("MIRETH_SCREENSHOT")) w->grab().save(QString::fromUtf8(shot));
}

}  // namespace
}  // namespace mireth::qt
