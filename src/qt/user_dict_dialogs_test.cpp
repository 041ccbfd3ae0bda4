// The dictionary manager and its dialogs on screen (off-screen), driven as
// a user would: the chord, clicks, typing, Enter.
#include "qt/user_dict_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <deque>
#include <functional>

#include "base/file.h"
#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "qt/gbk_qt.h"
#include "qt/main_window.h"
#include "qt/qt_test_app.h"
#include "qt/result_model.h"
#include "testing/temp_dir.h"
#include "userdict/userdict_test_util.h"

// Readable failures for Qt strings (found by argument-dependent lookup).
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) *os << ' ' << '"' << s.toStdString() << '"';
  *os << " }";
}

namespace mireth::qt {
namespace {

std::string G(const QString& s) { return QStringToGbk(s); }

// Runs each step on the next modal dialog of the named form once it is up.
// A step that opens another modal dialog must do so by a queued click
// (Later), so the step itself returns and the next one can run.
class ModalScript {
 public:
  using Step = std::function<void(QWidget* dialog)>;
  ModalScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // ready: the step also waits for it (e.g. for the work of the last one
  // to end, since the dialog below is active again as soon as one closes).
  void Then(const char* form, Step step, std::function<bool()> ready = {}) {
    steps_.push_back({form, std::move(step), std::move(ready)});
  }
  bool Done() const { return steps_.empty(); }

 private:
  void Poll() {
    if (steps_.empty()) return;
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible() || top->objectName() != QLatin1String(steps_.front().form))
      return;
    // A dialog is only driven once its texts are set.
    if (top->windowTitle().isEmpty()) return;
    if (steps_.front().ready && !steps_.front().ready()) return;
    Step step = std::move(steps_.front().step);
    steps_.pop_front();
    step(top);
  }
  struct Entry {
    const char* form;
    Step step;
    std::function<bool()> ready;
  };
  std::deque<Entry> steps_;
  QTimer timer_;
};

template <typename T = QWidget>
T* Child(QWidget* dialog, const char* name) {
  T* w = dialog->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Later(QWidget* dialog, const char* button) {
  QAbstractButton* b = Child<QAbstractButton>(dialog, button);
  QTimer::singleShot(0, b, &QAbstractButton::click);
}

void SelectRow(QWidget* dialog, const char* list, int row) {
  auto* l = Child<QTreeWidget>(dialog, list);
  l->setCurrentItem(l->topLevelItem(row));
}

QStringList ListRows(QWidget* dialog, const char* list) {
  QStringList out;
  auto* l = Child<QTreeWidget>(dialog, list);
  for (int i = 0; i < l->topLevelItemCount(); ++i) out << l->topLevelItem(i)->text(0);
  return out;
}

// With MIRETH_SHOTS=DIR, each dialog is also saved there as a picture, to
// be looked at.
void Shot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("MIRETH_SHOTS"))
    w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name) +
                   QStringLiteral(".png"));
}

class UserDictDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApp(); }

  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>();
    w->message_sink = [this](const QString& text, bool error) {
      messages_ << (error ? QStringLiteral("error: ") : QString()) + text;
    };
    app::StartOptions o{dir_ / "mireth", dir_.path(), dir_ / "config/Vesk/Mireth.reg"};
    Status s = w->Start(o);
    EXPECT_TRUE(s.ok()) << s.message();
    w->UserDicts().pump_interval = std::chrono::milliseconds(5);
    w->DialogHost().confirm_sink = [this](const QString& caption, const QString& text) {
      confirmations_ << caption + QLatin1Char('|') + text;
      return true;
    };
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get());
    return w;
  }
  static void Chord(MainWindow& w) {
    QLineEdit* edit = w.TermBox()->lineEdit();
    QTest::keyPress(edit, Qt::Key_F3);
    QTest::keyClick(edit, Qt::Key_M);
    QTest::keyRelease(edit, Qt::Key_F3);
  }
  static QStringList Rows(MainWindow& w) {
    QStringList out;
    for (int r = 0; r < w.ResultRows()->rowCount(); ++r)
      out << w.ResultRows()->index(r, 0).data().toString();
    return out;
  }
  std::string DemoSource() {
    auto text = ReadWholeFile(std::string(MIRETH_DATA_DIR) + "/demo/demo.utf8.txt");
    EXPECT_TRUE(text.ok());
    std::string path = dir_ / "demo.txt";
    EXPECT_TRUE(WriteFileAtomic(path, *gbk::FromUtf8(*text)).ok());
    return path;
  }
  // Runs the script to its end while the window handles the chord and the
  // dialogs it opens.
  static void Run(ModalScript& script) { QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 60000); }

  // Manager steps: create a dictionary by the name dialog.
  void CreateStep(ModalScript& s, const QString& name) {
    s.Then("TMngForm", [](QWidget* m) { Later(m, "BitBtn1"); });
    s.Then("TCreForm", [name](QWidget* c) {
      Shot(c, "TCreForm");
      EXPECT_EQ(Child<QLineEdit>(c, "Edit1")->text(), QStringLiteral("自定义辞典"));
      Child<QLineEdit>(c, "Edit1")->setText(name);
      QTest::keyClick(Child<QLineEdit>(c, "Edit1"), Qt::Key_Return);  // the OK button
    });
  }
  void ImportStep(ModalScript& s, MainWindow& w, int row, const std::string& path) {
    s.Then("TMngForm", [row](QWidget* m) {
      SelectRow(m, "SelCdLv", row);
      Later(m, "BitBtn4");
    });
    s.Then("TImForm", [&w, path](QWidget* i) {
      Shot(i, "TImForm");
      EXPECT_EQ(i->focusWidget(), Child<QLineEdit>(i, "Edit1"));
      w.DialogHost().open_file_sink = [path](const QString&) {
        return QString::fromStdString(path);
      };
      Child<QPushButton>(i, "BitBtn3")->click();  // the chooser fills the path
      EXPECT_EQ(Child<QLineEdit>(i, "Edit1")->text().toStdString(), path);
      Later(i, "BitBtn1");
    });
  }
  // The import's message is the sign that it has ended.
  void ExportStep(ModalScript& s, MainWindow& w, int row, const std::string& path,
                  int imports_done) {
    s.Then(
        "TMngForm",
        [&w, row, path, this](QWidget* m) {
          w.DialogHost().save_file_sink = [path, this](const QString& suggested) {
            suggested_ << suggested;
            return QString::fromStdString(path);
          };
          SelectRow(m, "SelCdLv", row);
          Child<QPushButton>(m, "BitBtn3")->click();  // the export runs to its end here
        },
        [this, imports_done] { return messages_.size() >= imports_done; });
  }

  testing::TempDir dir_;
  QStringList messages_, confirmations_, suggested_;
};

TEST_F(UserDictDialogsTest, RoundTripCreateImportLookUpExportReimportBrowse) {
  const std::string demo = DemoSource();
  const std::string out1 = dir_ / "out1.txt", out2 = dir_ / "out2.txt";
  auto w = Open();
  ModalScript s;
  s.Then("TMngForm", [](QWidget* m) {
    EXPECT_EQ(m->windowTitle(), QStringLiteral("辞典管理"));
    QStringList buttons;
    for (const char* b : {"BitBtn1", "BitBtn3", "BitBtn4", "BitBtn6", "BitBtn5"})
      buttons << Child<QPushButton>(m, b)->text();
    EXPECT_EQ(buttons, (QStringList{"新增辞典", "导出文件", "导入词条", "浏览辞典", "关闭(&C)"}));
    EXPECT_TRUE(Child<QPushButton>(m, "BitBtn6")->isDefault());
  });
  CreateStep(s, QStringLiteral("一号"));
  ImportStep(s, *w, 0, demo);
  ExportStep(s, *w, 0, out1, 1);
  CreateStep(s, QStringLiteral("二号"));
  ImportStep(s, *w, 1, out1);
  ExportStep(s, *w, 1, out2, 2);
  s.Then("TMngForm", [](QWidget* m) {
    Shot(m, "TMngForm");
    EXPECT_EQ(ListRows(m, "SelCdLv"), (QStringList{"一号", "二号"}));
    QTest::keyClick(m, Qt::Key_Escape);
  });
  Chord(*w);
  Run(s);
  QTRY_VERIFY(!QApplication::activeModalWidget());

  EXPECT_EQ(messages_, (QStringList{"文件导入完成", "文件导入完成"}));
  EXPECT_EQ(suggested_, (QStringList{"一号.txt", "二号.txt"}));
  EXPECT_EQ(confirmations_[0],
            QStringLiteral("Alert|确实要将%1导入一号中吗？").arg(QString::fromStdString(demo)));
  // Both new dictionaries are in the Option menu, open, and counted.
  ASSERT_NE(w->DictionaryAction(1), nullptr);
  EXPECT_EQ(w->DictionaryAction(1)->text(), QStringLiteral("&2.二号"));
  EXPECT_TRUE(w->DictionaryAction(1)->isEnabled());
  EXPECT_EQ(w->Panel(0)->text(), QStringLiteral("2本辞典可用/选择了0本辞典"));

  // A term of the demo is found in the first one at once.
  w->DictionaryAction(0)->trigger();
  QLineEdit* edit = w->TermBox()->lineEdit();
  edit->clear();
  edit->setText(QStringLiteral("佛陀"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!w->Form().SearchBusy(), 30000);
  EXPECT_EQ(Rows(*w), QStringList{QStringLiteral("佛陀")});

  // Browsing each (Enter on a row) lists the same titles in the same order.
  QStringList browsed[2];
  for (int row = 0; row < 2; ++row) {
    ModalScript b;
    b.Then("TMngForm", [row](QWidget* m) {
      SelectRow(m, "SelCdLv", row);
      QTest::keyClick(Child<QTreeWidget>(m, "SelCdLv"), Qt::Key_Return);
    });
    Chord(*w);
    Run(b);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    browsed[row] = Rows(*w);
    EXPECT_EQ(w->ResultRows()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("词条[%1]").arg(browsed[row].size()));
  }
  EXPECT_GT(browsed[0].size(), 40);
  EXPECT_EQ(browsed[0], browsed[1]);
  EXPECT_EQ(browsed[0].mid(0, 2), (QStringList{"Buddha", "佛陀"}));
  auto e1 = ReadWholeFile(out1), e2 = ReadWholeFile(out2);
  ASSERT_TRUE(e1.ok() && e2.ok());
  EXPECT_EQ(*e1, *e2);
  EXPECT_EQ(e1->substr(e1->size() - 13), "<#BLOCK><#NR>");
}

TEST_F(UserDictDialogsTest, FailuresAreToldWithTheirTexts) {
  std::vector<std::pair<std::string, std::string>> full;
  for (int i = 0; i < 49999; ++i) full.emplace_back("f" + std::to_string(i), "c");
  testutil::AddDictFolder(dir_ / "full", "full", false, full);
  ASSERT_TRUE(MakeDir(dir_ / "folder").ok());
  ASSERT_TRUE(WriteFileAtomic(dir_ / "plain.txt", "no tags at all").ok());
  ASSERT_TRUE(
      WriteFileAtomic(dir_ / "two.txt", "<#BLOCK>a<#NR>b<#BLOCK>c<#NR>d<#BLOCK><#NR>").ok());
  auto w = Open();
  Fzd& d = *w->Form().catalogue().Dictionaries()[0];
  struct Case {
    std::string path;
    QStringList messages;
    int32_t count;
  };
  const Case cases[] = {
      {dir_ / "missing.txt", {QStringLiteral("error: 打开源文件失败")}, 49999},
      {dir_ / "folder", {QStringLiteral("error: 打开源文件失败")}, 49999},
      {dir_ / "plain.txt", {QStringLiteral("文件导入完成")}, 49999},
      {dir_ / "two.txt", {QStringLiteral("error: 不能再增加了")}, 50000},
  };
  for (const Case& c : cases) {
    messages_.clear();
    w->UserDicts().ImportTaggedText(d, c.path);
    EXPECT_EQ(messages_, c.messages) << c.path;
    EXPECT_EQ(d.Count(), c.count);
    EXPECT_TRUE(testutil::RecordsInsideFiles(dir_ / "full/d"));
  }

  // A name that cannot be a folder, then one that is taken.
  messages_.clear();
  ModalScript s;
  CreateStep(s, QStringLiteral("a/b"));
  CreateStep(s, QStringLiteral("full"));
  s.Then("TMngForm", [](QWidget* m) {
    EXPECT_EQ(ListRows(m, "SelCdLv"), QStringList{"full"});
    Later(m, "BitBtn5");
  });
  Chord(*w);
  Run(s);
  EXPECT_EQ(messages_, (QStringList{"error: Create Directory Error!",
                                    "error: 以本辞典名命名的文件已存在,请重新命名."}));
  EXPECT_FALSE(FileExists(dir_ / "a"));
}

TEST_F(UserDictDialogsTest, RangeDialogOffersSlicesAndListsTheChosenOne) {
  std::vector<std::pair<std::string, std::string>> e;
  for (int i = 0; i < 5001; ++i) e.emplace_back("t" + std::to_string(i), "c");
  testutil::AddDictFolder(dir_ / "big", "big", false, e);
  auto w = Open();
  ModalScript s;
  s.Then("TMngForm", [](QWidget* m) {
    SelectRow(m, "SelCdLv", 0);
    Later(m, "BitBtn6");
  });
  s.Then("TSBrow", [](QWidget* b) {
    EXPECT_EQ(b->windowTitle(), QStringLiteral("浏览辞典"));
    EXPECT_EQ(ListRows(b, "ListView1"), (QStringList{"1-->5000", "5001-->5001"}));
    EXPECT_EQ(Child<QSpinBox>(b, "CSpinEdit1")->text(), QStringLiteral("0"));
    EXPECT_EQ(Child<QLabel>(b, "Label2")->text(), QStringLiteral("条到第"));
    SelectRow(b, "ListView1", 1);
    EXPECT_EQ(Child<QSpinBox>(b, "CSpinEdit1")->text(), QStringLiteral("5001"));
    EXPECT_EQ(Child<QSpinBox>(b, "CSpinEdit2")->text(), QStringLiteral("5001"));
    Shot(b, "TSBrow");
    QTest::keyClick(Child<QTreeWidget>(b, "ListView1"), Qt::Key_Return);  // OK is the default
  });
  Chord(*w);
  Run(s);
  QTRY_VERIFY(!QApplication::activeModalWidget());
  EXPECT_EQ(Rows(*w), QStringList{"t5000"});
  EXPECT_TRUE(w->ResultList()->viewport()->updatesEnabled());
}

// The fields take the number typed, however large, and the range is limited
// when it is used; a slice listed shows its first rows wherever the list
// was scrolled before.
TEST_F(UserDictDialogsTest, RangeFieldsTakeTypedNumbersAndTheListStartsAtItsTop) {
  std::vector<std::pair<std::string, std::string>> e;
  for (int i = 0; i < 5001; ++i) e.emplace_back("t" + std::to_string(i), "c");
  testutil::AddDictFolder(dir_ / "big", "big", false, e);
  auto w = Open();
  Fzd& d = *w->Form().catalogue().Dictionaries()[0];
  auto type = [](QWidget* b, const char* field, const QString& text) {
    auto* spin = Child<QSpinBox>(b, field);
    spin->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(spin, text);
    EXPECT_EQ(spin->text(), text) << field;
  };
  struct {
    QString first, last;
    int rows;
    QString top;
  } cases[] = {
      {QStringLiteral("1"), QStringLiteral("9999"), 5001, QStringLiteral("t0")},
      {QStringLiteral("2"), QStringLiteral("5000"), 4999, QStringLiteral("t1")},
      {QStringLiteral("4990"), QStringLiteral("9999"), 12, QStringLiteral("t4989")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.toStdString() + "-" + c.last.toStdString());
    // Scrolled to the end of the last list.
    w->ResultList()->scrollToBottom();
    QCoreApplication::processEvents();
    ModalScript s;
    s.Then("TSBrow", [&](QWidget* b) {
      type(b, "CSpinEdit1", c.first);
      type(b, "CSpinEdit2", c.last);
      QTest::keyClick(Child<QSpinBox>(b, "CSpinEdit2"), Qt::Key_Return);  // OK is the default
    });
    QTimer::singleShot(0, w.get(), [&] { w->UserDicts().BrowseDictionary(d); });
    Run(s);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    EXPECT_EQ(w->ResultRows()->rowCount(), c.rows);
    QCoreApplication::processEvents();
    QModelIndex top = w->ResultList()->indexAt(QPoint(1, 1));
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(top.data().toString(), c.top);
  }
}

// The import confirmation: Enter confirms (no other default is named). Every
// message box is wide enough for its title beside the title bar's icon and
// buttons, even with a short text.
TEST_F(UserDictDialogsTest, MessageBoxesShowTheirTitleWholeAndEnterConfirmsAnImport) {
  auto w = Open();
  w->DialogHost().confirm_sink = nullptr;
  w->message_sink = nullptr;
  struct Seen {
    int width = 0, title_width = 0;
  };
  // Measures the next message box and presses Enter in it.
  auto next_box = [](Seen& seen) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      seen.width = box->width();
      QFont bold = box->font();
      bold.setBold(true);
      seen.title_width = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start();
  };
  Seen confirm, message, error;
  next_box(confirm);
  EXPECT_TRUE(w->DialogHost().Confirm("Alert", G(QStringLiteral("确实要将a导入b中吗？"))));
  next_box(message);
  w->ShowMessage(G(QStringLiteral("太长了")));
  next_box(error);
  w->ShowError("x");
  for (const Seen* s : {&confirm, &message, &error}) {
    ASSERT_GT(s->title_width, 0);
    // An icon and three buttons of at least 24 pixels beside the title.
    EXPECT_GE(s->width, s->title_width + 4 * 24);
  }
}

TEST_F(UserDictDialogsTest, LongImportKeepsPaintingAndAWindowCloseWaitsForIt) {
  std::string src;
  for (int i = 0; i < 50000; ++i)
    src += "<#BLOCK>t" + std::to_string(i) + "<#NR>" + std::string(100, 'c');
  src += "<#BLOCK><#NR>";
  ASSERT_TRUE(WriteFileAtomic(dir_ / "src.txt", src).ok());
  auto w = Open();
  w->UserDicts().CreateDictionary(G(QStringLiteral("新")));
  Fzd& d = *w->Form().catalogue().Dictionaries()[0];

  // Paint events reaching the progress bar and the main window while the
  // import runs, and the bar's values seen then.
  struct Watch : QObject {
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("ProgressBar1")) ++paints;
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  QList<int> values;
  QString modal;
  // Runs at every turn of the event loop, so it sees each time the import
  // lets the window handle its events (every millisecond here).
  w->UserDicts().pump_interval = std::chrono::milliseconds(1);
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      modal = m->objectName();
      if (auto* bar = m->findChild<QProgressBar*>()) values << bar->value();
      if (values.size() == 2) Shot(m, "TProcessForm");
    }
    if (values.size() == 3) w->close();  // held until the import ends
  });
  probe.start();
  w->UserDicts().ImportTaggedText(d, dir_ / "src.txt");
  probe.stop();
  qApp->removeEventFilter(&watch);

  EXPECT_EQ(modal, QStringLiteral("TProcessForm"));  // the rest waited for it
  ASSERT_GE(values.size(), 3);
  EXPECT_LT(values.front(), values.back());
  EXPECT_GT(watch.paints, 2);
  EXPECT_TRUE(w->isVisible());  // not closed under the import
  EXPECT_EQ(d.Count(), 50000);
  EXPECT_EQ(messages_, QStringList{"文件导入完成"});
  QTRY_VERIFY(!w->isVisible());  // the close came back once it ended
  EXPECT_TRUE(testutil::RecordsInsideFiles(dir_ / "新/新"));
  Fzd again(dir_ / "新/新.idx", dir_ / "新/新.tit", dir_ / "新/新.nr");
  ASSERT_TRUE(again.OpenFiles().ok());
  EXPECT_EQ(again.Count(), 50000);
  EXPECT_EQ(again.GetTitle(49999), "t49999");
}

}  // namespace
}  // namespace mireth::qt
