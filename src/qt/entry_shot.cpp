// mireth-entry-shot DIR TERM OUT.png: the window on the dictionaries in DIR,
// off screen at a fixed size, looks TERM up, shows the first hit and saves
// the entry view's pixels. scripts/check_same_output.sh compares two
// builds' shots; it reaches the window only through Qt's own interfaces,
// so that one source builds against older trees too.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt/doc_view_widget.h"
#include "qt/main_window.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mireth-entry-shot DIR TERM OUT.png\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string dir = std::string(argv[1]) + "/";
  mireth::qt::MainWindow w;
  w.message_sink = [](const QString& text, bool) {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  };
  mireth::app::StartOptions options;
  options.exe_path = dir + "mireth";
  options.exe_dir = dir;
  options.settings_path = dir + "config/Mireth.reg";
  options.fonts_dir = dir + "fonts";
  if (mireth::Status s = w.Start(options); !s.ok()) {
    std::fprintf(stderr, "start: %s\n", s.message().c_str());
    return 1;
  }
  w.resize(900, 700);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return 1;
  QCoreApplication::processEvents();
  QComboBox* term = nullptr;
  for (QComboBox* c : w.findChildren<QComboBox*>())
    if (c->isEditable() && !term) term = c;
  auto* list = w.findChild<QTableView*>();
  auto* view = w.findChild<mireth::qt::DocViewWidget*>();
  if (!term || !list || !view) {
    std::fprintf(stderr, "the window lacks its term box, result list or entry view\n");
    return 1;
  }
  term->lineEdit()->setText(QString::fromUtf8(argv[2]));
  QTest::keyClick(term->lineEdit(), Qt::Key_Return);
  // The search runs on its own thread; its hits arrive as events.
  QElapsedTimer t;
  t.start();
  while (list->model()->rowCount() == 0 && t.elapsed() < 30000) QTest::qWait(20);
  QTest::qWait(300);
  if (list->model()->rowCount() == 0) {
    std::fprintf(stderr, "no hit for %s\n", argv[2]);
    return 1;
  }
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::qWait(300);
  const QImage shot = view->viewport()->grab().toImage();
  if (!shot.save(QString::fromLocal8Bit(argv[3]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
