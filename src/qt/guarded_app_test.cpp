/*
 * Throws from a widget's event handler through GuardedApplication, by a sent and by a posted
 * event, and checks that each exception reaches the test's reporter while the window stays
 * visible.
 */
#include "qt/guarded_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <new>
#include <stdexcept>

#include "qt/qt_test_app.h"

namespace mireth::qt {
namespace {

// A handler that throws, as one reading a 4 GB file whole did.
class Thrower : public QWidget {
 public:
  int kind = 0;

 protected:
  // Kind 0 throws std::bad_alloc, 1 a std::runtime_error, anything else an int that only catch
  // (...) takes.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      if (kind == 0) throw std::bad_alloc();
      if (kind == 1) throw std::runtime_error("cannot read");
      throw 42;
    }
    return QWidget::event(e);
  }
};

TEST(GuardedApplicationTest, AnExceptionInAHandlerIsReportedAndTheWindowLives) {
  QApplication& app = TestApp();
  ASSERT_NE(dynamic_cast<GuardedApplication*>(&app), nullptr);
  QStringList heard;
  GuardedApplication::SetReporter([&](const QString& what) { heard << what; });
  Thrower w;
  w.show();
  // Each kind is sent, then posted, so six reports arrive; those at 0, 2 and 4 come from the
  // sends.
  for (int kind : {0, 1, 2}) {
    w.kind = kind;
    QEvent e(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&w, &e));
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
  }
  // Back to the default message box for later tests.
  GuardedApplication::SetReporter(nullptr);
  ASSERT_EQ(heard.size(), 6);
  EXPECT_TRUE(heard[0].contains(QStringLiteral("bad_alloc")));
  EXPECT_EQ(heard[2], QStringLiteral("cannot read"));
  EXPECT_EQ(heard[4], QStringLiteral("unknown exception"));
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace mireth::qt
