// The result list's view. A table, not a tree: a tree keeps an item of its
// own for every row (about 40 bytes, and a walk over all of them as rows
// come in), which over a million hits is most of the list's memory and
// fill time. Its keys still move as in a list of rows.
#pragma once

#include <QTableView>

namespace mireth::qt {

class ResultTable : public QTableView {
 public:
  explicit ResultTable(QWidget* parent = nullptr);
  // One row height for all, from the font and the small pictures: the
  // table then never asks a row for its size. Again after a font change.
  void FitRows();

 protected:
  // Home and End go to the first and last hit, and Left and Right scroll,
  // where a table would move between a row's cells.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

}  // namespace mireth::qt
