// The main window's dialogs, driven offscreen through the window's own
// buttons and menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "base/file.h"
#include "base/ini.h"
#include "dict/dict_test_util.h"
#include "prefs/favourites.h"
#include "qt/gbk_qt.h"
#include "qt/main_window.h"
#include "qt/qt_test_app.h"
#include "qt/result_model.h"
#include "qt/setup_dialog.h"
#include "testing/temp_dir.h"

namespace mireth::qt {
namespace {

using app::Control;
using prefs::SetupControl;

std::string G(const QString& s) { return QStringToGbk(s); }

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  void AddDict(const std::string& folder, const QString& name, bool selected,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string d = dir_ / folder;
    ASSERT_TRUE(MakeDir(d).ok());
    testutil::WriteFiles(d + "/d", testutil::MakeFiles(entries));
    ASSERT_TRUE(WriteFileAtomic(d + "/d.ini", "[Mireth]\r\nNAME=" + G(name) +
                                                  "\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                                  "NRFILE=d.nr\r\nSELECTED=" +
                                                  (selected ? "1" : "0") + "\r\n")
                    .ok());
  }
  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>();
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
    bool seen = false;
    w.dialog_hook = [&](QDialog* d) {
      auto* typed = dynamic_cast<Dialog*>(d);
      ASSERT_NE(typed, nullptr);
      seen = true;
      d->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
      drive(*typed);
      if (!screenshot_.isEmpty()) d->grab().save(screenshot_);
    };
    act();
    w.dialog_hook = nullptr;
    EXPECT_TRUE(seen) << "no dialog was opened";
  }
  std::string Selected(const std::string& folder) {
    auto ini = IniFile::Load(dir_ / (folder + "/d.ini"));
    return ini.ok() ? ini->Get("Mireth", "SELECTED").value_or("") : "<unreadable>";
  }

  testing::TempDir dir_;
  QStringList messages_;
  // Set by hand to look at a dialog.
  QString screenshot_ = qEnvironmentVariable("MIRETH_DIALOG_SHOT");
};

TEST_F(DialogsTest, OptionsButtonOpensTheQueryPageAndApplyReachesTheMenu) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}});
  AddDict("b", QStringLiteral("乙"), true, {{"ab", "2"}});
  auto w = Open();
  WithDialog<SetupDialog>(
      *w, [&] { w->button(Control::SpeedButton2)->click(); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("选项设置"));
        EXPECT_EQ(d.pages()->currentIndex(), 0);
        EXPECT_EQ(d.pages()->tabText(1), QStringLiteral("历史记录"));
        EXPECT_TRUE(d.modeButton(0)->isChecked());
        ASSERT_EQ(d.dictList()->count(), 2);
        EXPECT_EQ(d.dictList()->item(1)->text(), QStringLiteral("乙"));
        EXPECT_EQ(d.hisSe()->maximum(), 200);
        d.modeButton(1)->click();
        d.dictList()->item(1)->setCheckState(Qt::Unchecked);
        d.button(SetupControl::BitBtn3)->click();
        EXPECT_TRUE(d.isVisible());
      });
  EXPECT_TRUE(w->action(Control::MENU_Exact)->isChecked());
  EXPECT_FALSE(w->dictionaryAction(1)->isChecked());
  EXPECT_EQ(Selected("b"), "0");
}

TEST_F(DialogsTest, HistoryPageEditsInPlaceAndAppliesToTheTermBox) {
  AddDict("a", QStringLiteral("甲"), true, {{"ab", "1"}});
  auto w = Open();
  w->form().ApplyHistory(50, {"one", "two"});
  WithDialog<SetupDialog>(
      *w, [&] { w->OpenSetup(prefs::kHistoryPage); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.pages()->currentIndex(), 1);
        QListWidget* lv = d.historyList();
        ASSERT_EQ(lv->count(), 2);
        lv->setCurrentRow(0);
        d.button(SetupControl::BitBtn8)->click();  // modify
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "no editor opened";
        editor->setText(QStringLiteral("般若"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the edit is committed from the queue
        EXPECT_EQ(lv->item(0)->text(), QStringLiteral("般若"));
        d.hisSe()->setValue(3);
        d.button(SetupControl::BitBtn4)->click();  // add
        d.button(SetupControl::BitBtn4)->click();  // limit reached
        EXPECT_EQ(lv->count(), 3);
        d.button(SetupControl::BitBtn5)->click();  // apply
      });
  ASSERT_EQ(w->termBox()->count(), 3);
  EXPECT_EQ(w->termBox()->itemText(0), QStringLiteral("般若"));
  EXPECT_EQ(w->termBox()->itemText(2), QStringLiteral("New Item"));
  EXPECT_EQ(*ReadWholeFile(dir_ / "history.txt"),
            G(QStringLiteral("般若")) + "\r\ntwo\r\nNew Item\r\n");
}

TEST_F(DialogsTest, FavouriteFromTheResultListIsChosenByDoubleClick) {
  AddDict("a", QStringLiteral("甲"), true, {{G(QStringLiteral("般若")), "1"}});
  auto w = Open();
  // Without a selected hit the pop-up item adds nothing.
  w->action(Control::N33)->trigger();
  EXPECT_FALSE(FileExists(dir_ / "ReUse.txt"));
  w->termBox()->setEditText(QStringLiteral("般"));
  w->form().BitBtn1Click();
  QTRY_VERIFY_WITH_TIMEOUT(!w->form().SearchBusy, 30000);
  ASSERT_EQ(w->resultModel()->rowCount(), 1);
  w->resultList()->setCurrentIndex(w->resultModel()->index(0, 0));
  w->action(Control::N33)->trigger();
  EXPECT_EQ(prefs::LoadFavourites(dir_ / "ReUse.txt"),
            std::vector<std::string>{G(QStringLiteral("般若"))});

  w->termBox()->setEditText(QString());
  WithDialog<SetupDialog>(
      *w, [&] { w->OpenSetup(prefs::kFavouritesPage); },
      [&](SetupDialog& d) {
        EXPECT_EQ(d.pages()->currentIndex(), 2);
        QListWidget* lb = d.favouritesList();
        ASSERT_EQ(lb->count(), 1);
        QRect r = lb->visualItemRect(lb->item(0));
        QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(lb->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_FALSE(d.isVisible());
      });
  EXPECT_EQ(w->termBox()->currentText(), QStringLiteral("般若"));
  EXPECT_FALSE(w->form().SearchBusy);
}

}  // namespace
}  // namespace mireth::qt
