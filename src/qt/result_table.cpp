/*
 * Configures a QTableView to behave as a read-only list of rows: hidden row header, one selected
 * row at a time, no grid, no wrapping and one fixed row height. Home and End go to the first or
 * last row in the first column, and Left and Right scroll horizontally, leaving the current row
 * where it is.
 */
#include "qt/result_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace mireth::qt {

ResultTable::ResultTable(QWidget* parent) : QTableView(parent) {
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  FitRows();
}

void ResultTable::FitRows() {
  const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  const int line = QFontMetrics(font()).height();
  // A minimum of 1 lets the default height go below the header's own minimum: a 13-pixel line with
  // 16-pixel icons gives 18.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(std::max(line, icon) + 2);
}

QModelIndex ResultTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action == MoveHome || action == MoveEnd) {
    // The row's first cell: a table's End would also go to the last column
    // and scroll the titles out of sight.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // An empty or missing model gives an invalid index, so the cursor does not move.
    if (rows == 0) return {};
    return model()->index(action == MoveHome ? 0 : rows - 1, 0, rootIndex());
  }
  if (action == MoveLeft || action == MoveRight) {
    QScrollBar* bar = horizontalScrollBar();
    // One scroll step per key press; the current cell is returned unchanged.
    bar->setValue(bar->value() + (action == MoveLeft ? -1 : 1) * bar->singleStep());
    return currentIndex();
  }
  return QTableView::moveCursor(action, modifiers);
}

}  // namespace mireth::qt
