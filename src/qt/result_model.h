// The result list's rows. Titles stay GBK and are converted only for the
// rows the view asks about, so tens of thousands of hits fill quickly.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <string>
#include <string_view>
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
  struct RowView {
    std::string_view title;  // GBK
    uint64_t ref;
  };
  RowView Row(int row) const;

 private:
  // Each appended batch is kept as one block, so appending never moves
  // rows, and packed: a search may list a million hits, and a row of its
  // own strings took five times the bytes of its title.
  struct Chunk {
    std::string titles;          // the rows' titles one after another
    std::vector<uint32_t> ends;  // where each row's title ends in titles
    std::vector<uint64_t> refs;
    std::vector<uint32_t> names;  // into names_
  };
  struct Found {
    const Chunk& chunk;
    size_t at;
  };
  Found Locate(int row) const;
  std::string_view Title(const Chunk& c, size_t at) const;
  uint32_t NameIndex(const std::string& name);

  std::vector<Chunk> chunks_;
  std::vector<int> starts_;         // first row of each chunk
  std::vector<std::string> names_;  // the dictionaries' names, each once
  int count_ = 0;
  QString captions_[2];
  QIcon icons_[2];
  int shown_row_ = -1;
};

}  // namespace mireth::qt
