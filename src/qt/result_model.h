// The result list's rows. Titles stay GBK and are converted only for the
// rows the view asks about, so tens of thousands of hits fill quickly.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <vector>

#include "app/main_window_port.h"

namespace mireth::qt {

class ResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Clear();
  void Append(std::vector<app::ResultRow>&& rows);
  void SetCaption(int column, const QString& text);
  // The row whose entry is shown carries the second picture. Only the rows
  // `in_sight` accepts are announced as changed (all without it): a row out
  // of sight reads its picture when it is scrolled in.
  void SetShownRow(int row, const std::function<bool(int)>& in_sight = nullptr);
  int ShownRow() const { return shown_row_; }
  const app::ResultRow& Row(int row) const;

 private:
  // Each appended batch is kept as it came, so appending never moves rows.
  std::vector<std::vector<app::ResultRow>> chunks_;
  std::vector<int> starts_;  // first row of each chunk
  int count_ = 0;
  QString captions_[2];
  QIcon icons_[2];
  int shown_row_ = -1;
};

}  // namespace mireth::qt
