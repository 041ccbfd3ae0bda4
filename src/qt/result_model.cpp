/*
 * Table model for the result list, with a title column and a dictionary-name column. Append packs
 * each batch into one Chunk and records its first row in starts_; Locate binary-searches starts_
 * to turn a row into a chunk and offset, and Title slices that row's title out of the chunk's
 * joined string by its end offsets. Dictionary names are stored once in names_ and referred to by
 * index. The row set by SetShownRow shows the second icon in its title cell.
 */
#include "qt/result_model.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "qt/gbk_qt.h"
#include "qt/qt_canvas.h"

namespace mireth::qt {

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {
  icons_[0] = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  icons_[1] = QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton);
}

int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int ResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  // Rows past count_ get an empty answer, as do invalid indexes.
  if (!index.isValid() || index.row() >= count_) return {};
  const Found f = Locate(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Titles and names are converted from GBK only here, for rows the view actually asks about.
      return index.column() == 0 ? DrawnText(Title(f.chunk, f.at))
                                 : GbkToQString(names_[f.chunk.names[f.at]]);
    case Qt::DecorationRole:
      if (index.column() == 0) return icons_[index.row() == shown_row_ ? 1 : 0];
      return {};
    default:
      return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
    return captions_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultModel::Clear() {
  beginResetModel();
  chunks_.clear();
  starts_.clear();
  names_.clear();
  count_ = 0;
  shown_row_ = -1;
  endResetModel();
}

uint32_t ResultModel::NameIndex(const std::string& name) {
  // Hits come dictionary by dictionary: the last name is nearly always it.
  if (!names_.empty() && names_.back() == name) return static_cast<uint32_t>(names_.size() - 1);
  // Searches from the back, where the most recent dictionaries are; a name not found is appended,
  // so each appears once.
  for (size_t k = names_.size(); k-- > 0;)
    if (names_[k] == name) return static_cast<uint32_t>(k);
  names_.push_back(name);
  return static_cast<uint32_t>(names_.size() - 1);
}

void ResultModel::Append(std::vector<app::ResultRow>&& rows) {
  if (rows.empty()) return;
  int first = count_;
  int n = static_cast<int>(rows.size());
  Chunk c;
  size_t bytes = 0;
  // Reserving the total title bytes lets the concatenation below allocate once.
  for (const app::ResultRow& r : rows) bytes += r.title.size();
  c.titles.reserve(bytes);
  c.ends.reserve(rows.size());
  c.refs.reserve(rows.size());
  c.names.reserve(rows.size());
  for (const app::ResultRow& r : rows) {
    c.titles += r.title;
    // Cumulative end offsets: titles "ab" and "cde" give titles "abcde" and ends {2, 5}.
    c.ends.push_back(static_cast<uint32_t>(c.titles.size()));
    c.refs.push_back(r.ref);
    c.names.push_back(NameIndex(r.dict_name));
  }
  // The caller's rows are emptied and their memory freed, since their data now lives in the chunk.
  rows.clear();
  rows.shrink_to_fit();
  // Qt requires beginInsertRows before the storage changes and endInsertRows after, both done
  // here.
  beginInsertRows({}, first, first + n - 1);
  starts_.push_back(first);
  chunks_.push_back(std::move(c));
  count_ += n;
  endInsertRows();
}

ResultModel::Found ResultModel::Locate(int row) const {
  // The chunk before the first start greater than row holds it: starts {0, 100, 250} and row 120
  // give chunk 1, offset 20. Requires 0 <= row < count_.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
  size_t chunk = static_cast<size_t>(it - starts_.begin()) - 1;
  return {chunks_[chunk], static_cast<size_t>(row - starts_[chunk])};
}

std::string_view ResultModel::Title(const Chunk& c, size_t at) const {
  // The title runs from the previous row's end: with ends {2, 5}, at 1 gives from 2 and length 3,
  // so "cde".
  const size_t from = at == 0 ? 0 : c.ends[at - 1];
  return std::string_view(c.titles).substr(from, c.ends[at] - from);
}

ResultModel::RowView ResultModel::Row(int row) const {
  const Found f = Locate(row);
  return {Title(f.chunk, f.at), f.chunk.refs[f.at]};
}

void ResultModel::SetCaption(int column, const QString& text) {
  if (column != 0 && column != 1) return;
  if (captions_[column] == text) return;
  captions_[column] = text;
  // Announced only when the text actually changes.
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultModel::SetShownRow(int row, const std::function<bool(int)>& in_sight) {
  int old = shown_row_;
  shown_row_ = row;
  // Both the old and the new row are repainted, only their title cell where the icon is; -1 and
  // rows out of range are skipped.
  for (int r : {old, row})
    if (r >= 0 && r < rowCount() && (!in_sight || in_sight(r)))
      emit dataChanged(index(r, 0), index(r, 0));
}

}  // namespace mireth::qt
