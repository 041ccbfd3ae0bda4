#include "qt/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <algorithm>

namespace mireth::qt {
namespace {

// Room the title bar takes besides the title: the window's icon and the
// close, minimise and maximise buttons, with their margins.
constexpr int kTitleBarExtra = 160;
constexpr int kMinWidth = 260;

}  // namespace

void FitTitle(QMessageBox& box) {
  // Title bars usually set their text bold.
  QFont f = QApplication::font();
  f.setBold(true);
  const int want =
      std::max(kMinWidth, QFontMetrics(f).horizontalAdvance(box.windowTitle()) + kTitleBarExtra);
  // The box sets its own fixed size from its layout on every show, so the
  // width must come from the layout.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(want, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, title, text, buttons, parent);
  if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
  FitTitle(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace mireth::qt
