// mireth: the window. `--dir DIR` takes the dictionaries, history and glyph
// table from DIR instead of the data folders (the program's own folder when
// it holds dictionaries, else the user's and the installed ones).
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <string>

#include "base/file.h"
#include "dict/data_folders.h"
#include "prefs/settings.h"
#include "qt/gbk_qt.h"
#include "qt/guarded_app.h"
#include "qt/main_window.h"

namespace {

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("mireth");
}

int Fail(const QString& text) {
  QMessageBox::critical(nullptr, QStringLiteral("Mireth"), text);
  // A start that failed is not a success for whoever started the program.
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  mireth::qt::GuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Mireth"));
  QApplication::setOrganizationName(QStringLiteral("Vesk"));
  QApplication::setQuitOnLastWindowClosed(true);
  // Installed, the desktop entry and the icon theme name the window.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vesk.Mireth"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("mireth")));

  std::string dir;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--dir") && i + 1 < args.size()) {
      dir = args[++i].toStdString();
    } else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
      std::printf("usage: mireth [--dir DIR]\n");
      return 0;
    } else {
      std::fprintf(stderr, "mireth: unknown argument %s\nusage: mireth [--dir DIR]\n",
                   args[i].toLocal8Bit().constData());
      return 2;
    }
  }
  mireth::DataFolders folders;
  if (!dir.empty()) {
    folders = mireth::SingleDataFolder(dir);
  } else {
    auto found =
        mireth::FindDataFolders(mireth::ProgramDir(), mireth::DataEnvironment::FromProcess());
    if (!found.ok()) return Fail(QString::fromStdString(found.status().message()));
    folders = std::move(*found);
  }

  try {
    mireth::qt::MainWindow window;
    mireth::app::StartOptions options;
    options.exe_path = ExecutablePath();
    options.exe_dir = folders.user();
    options.data_folders = folders.folders;
    options.settings_path = mireth::prefs::SettingsFilePath();
    mireth::Status s = window.Start(options);
    if (!s.ok()) return Fail(QString::fromStdString(s.message()));
    if (window.form().catalogue().Dictionaries().empty()) {
      // An installation that finds nothing must not pass for an empty one.
      std::string where;
      for (const std::string& f : folders.folders) where += (where.empty() ? "" : ", ") + f;
      std::fprintf(stderr, "mireth: no dictionary found in %s\n", where.c_str());
    }
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    return Fail(QString::fromLocal8Bit(e.what()));
  }
}
