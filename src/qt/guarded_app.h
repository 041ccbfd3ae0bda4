// The application object of the window: an exception that escapes an event
// handler (a std::bad_alloc from a huge file, say) is caught where Qt hands
// the event over, reported, and the window lives on. Qt cannot carry an
// exception through its event loop; uncaught, it ended the process.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace mireth::qt {

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  // Who hears of a caught exception; by default a critical message box,
  // shown once the handler that threw is left. Tests put their own.
  using Reporter = std::function<void(const QString& what)>;
  static void SetReporter(Reporter reporter);
};

}  // namespace mireth::qt
