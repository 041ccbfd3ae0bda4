// mireth: the window. `--dir DIR` takes the dictionaries, history and glyph
// table from DIR instead of the data folders (the program's own folder when
// it holds dictionaries, else the user's and the installed ones).
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "base/file.h"
#include "dict/data_folders.h"
#include "dict/title_cache.h"
#include "prefs/settings.h"
#include "qt/app_start.h"
#include "qt/guarded_app.h"
#include "qt/message_box.h"

namespace {

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("mireth");
}

void ShowStartError(const QString& text) {
  mireth::qt::ShowMessageBox(nullptr, QMessageBox::Critical, QStringLiteral("Mireth"), text);
}

int Fail(const QString& text) {
  ShowStartError(text);
  // Without a data folder nothing was started: not a success for whoever
  // started the program.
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
  // Run from the build tree, no theme has the icon: the built-in one stands in.
  QApplication::setWindowIcon(mireth::qt::ProgramIcon());
  mireth::qt::InstallQtTranslations(app);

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

  mireth::app::StartOptions options;
  options.exe_path = ExecutablePath();
  options.exe_dir = folders.user();
  options.data_folders = folders.folders;
  options.settings_path = mireth::prefs::SettingsFilePath();
  options.title_cache_dir = mireth::DefaultTitleCacheDir();
  return mireth::qt::RunMainWindow(options, ShowStartError);
}
