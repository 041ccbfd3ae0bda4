#include "qt/guarded_app.h"

#include <QMessageBox>
#include <QMetaObject>
#include <exception>
#include <new>
#include <utility>

namespace mireth::qt {
namespace {

GuardedApplication::Reporter& TheReporter() {
  static GuardedApplication::Reporter reporter;
  return reporter;
}

void Report(const QString& what) {
  if (TheReporter()) {
    TheReporter()(what);
    return;
  }
  // Not inside the handler that threw: its state may be half changed, and
  // the box runs an event loop of its own.
  QMetaObject::invokeMethod(
      qApp,
      [what] {
        QMessageBox::critical(
            nullptr, QStringLiteral("Mireth"),
            QApplication::translate("Mireth", "An operation failed: %1").arg(what));
      },
      Qt::QueuedConnection);
}

}  // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    Report(QStringLiteral("out of memory (std::bad_alloc)"));
  } catch (const std::exception& e) {
    Report(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Report(QStringLiteral("unknown exception"));
  }
  return false;
}

void GuardedApplication::SetReporter(Reporter reporter) { TheReporter() = std::move(reporter); }

}  // namespace mireth::qt
