/*
 * Sets up the process for the window program: Qt's own texts in Chinese, the program icon with a
 * built-in fallback, and a run of the main window that turns a failed start, whether a status or
 * an exception, into one error message and exit code 0. A start that finds no dictionary still
 * opens the window, but first lists the searched folders on stderr.
 */
#include "qt/app_start.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <string>

#include "qt/main_window.h"

// Resources of a static library must be registered by name, from outside
// any namespace.
static void InitMirethResources() { Q_INIT_RESOURCE(mireth); }

namespace mireth::qt {

QTranslator* InstallQtTranslations(QCoreApplication& app) {
  // Owned by app; when the load fails it is deleted here and null is returned.
  auto* t = new QTranslator(&app);
  if (!t->load(QStringLiteral("qtbase_zh_CN"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return nullptr;
  }
  QCoreApplication::installTranslator(t);
  return t;
}

QIcon ProgramIcon() {
  // Registers the built-in resources before the fallback path is used, so the fallback icon can be
  // found.
  InitMirethResources();
  return QIcon::fromTheme(QStringLiteral("mireth"), QIcon(QStringLiteral(":/mireth/mireth.png")));
}

int RunMainWindow(const app::StartOptions& options,
                  const std::function<void(const QString& text)>& show_error) {
  constexpr int kStartFailed = 0;
  try {
    MainWindow window;
    Status s = window.Start(options);
    if (!s.ok()) {
      show_error(QString::fromStdString(s.message()));
      return kStartFailed;
    }
    if (window.Form().catalogue().Dictionaries().empty()) {
      // An installation that finds nothing must not pass for an empty one.
      std::string where;
      // The folders are joined with ", ", for example "a, b".
      for (const std::string& f : options.data_folders) where += (where.empty() ? "" : ", ") + f;
      std::fprintf(stderr, "mireth: no dictionary found in %s\n", where.c_str());
    }
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    show_error(QString::fromLocal8Bit(e.what()));
    return kStartFailed;
  }
}

}  // namespace mireth::qt
