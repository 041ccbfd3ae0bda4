// The program's message boxes: wide enough that the window manager never
// cuts their title, and with the default button given.
#pragma once

#include <QMessageBox>

namespace mireth::qt {

// Widens the box so that its title fits in the title bar beside the window
// manager's buttons. Call once every text and button is set.
void FitTitle(QMessageBox& box);

QMessageBox::StandardButton ShowMessageBox(
    QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton default_button = QMessageBox::NoButton);

}  // namespace mireth::qt
