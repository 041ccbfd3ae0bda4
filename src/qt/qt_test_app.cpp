/*
 * Creates on first call the one QApplication all Qt tests share, off-screen by default.
 */
#include "qt/qt_test_app.h"

#include <QApplication>
#include <cstdlib>

#include "qt/guarded_app.h"

namespace mireth::qt {

QApplication& TestApp() {
  static QApplication* app = [] {
    // Overwrite flag 0: a platform already set in the environment is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication keeps referring to argc and argv.
    static int argc = 1;
    static char name[] = "qt_test";
    static char* argv[] = {name, nullptr};
    return new GuardedApplication(argc, argv);
  }();
  return *app;
}

}  // namespace mireth::qt
