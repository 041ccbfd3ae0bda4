// What the window program sets up for the whole process before its window,
// and how it starts that window.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>

#include "app/form1.h"

class QCoreApplication;
class QTranslator;

namespace mireth::qt {

// Qt's own dialogs and buttons (font, colour, print, file dialogs, message
// box buttons) in Chinese, the program's language. Returns the installed
// translator, owned by app, or null when Qt's translations are not there.
QTranslator* InstallQtTranslations(QCoreApplication& app);

// The installed theme's icon, else the one built into the program.
QIcon ProgramIcon();

// Starts the main window and runs the event loop until it closes. A start
// that fails is handed to show_error and ends with exit code 0: the user has
// been told, and the program ends as after any other error box it shows.
int RunMainWindow(const app::StartOptions& options,
                  const std::function<void(const QString& text)>& show_error);

}  // namespace mireth::qt
