/*
 * Adapts the session's files and drop lines to Qt's item views. Both models hold only indices into
 * the session; a refill swaps them inside a model reset, and data() looks up the text when a view
 * asks for it. The drop table also remembers the session generation of its refill: once that
 * differs, line() gives null and the cells go blank, so a change to the lines has to be followed
 * by a refill.
 */
#include "desktop/workbench/workbench_models.h"

namespace lzk {

void FileListModel::refill(const std::string& filter) {
  beginResetModel();
  rows_ = state_.filtered_files(filter);
  endResetModel();
}

void FileListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void FileListModel::relabel() {
  // With no rows the last index would be row -1, so an empty list emits nothing.
  if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {Qt::DisplayRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  size_t i = rows_[static_cast<size_t>(index.row())];
  // The session may hold fewer files than at the last refill.
  if (i >= state_.files().size()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(state_.file_label(i));
  if (role == Qt::ToolTipRole) return QString::fromStdString(state_.files()[i].path());
  return {};
}

void DropTableModel::refill(size_t file, std::vector<size_t> rows) {
  beginResetModel();
  file_ = file;
  rows_ = std::move(rows);
  generation_ = state_.generation();
  // Groups are worked out once per refill, not per cell. The range check lets clear() pass file 0
  // even when no file is loaded.
  groups_ = file < state_.files().size() && !rows_.empty() ? find_groups(state_.files()[file]) : FileGroups{};
  endResetModel();
}

void DropTableModel::clear() { refill(0, {}); }

const DropLine* DropTableModel::line(size_t row) const {
  // rowCount keeps its number after the session has moved on, so views still ask for these rows;
  // null leaves them blank instead of showing a wrong line.
  if (row >= rows_.size() || generation_ != state_.generation()) return nullptr;
  return state_.line_at(file_, rows_[row]);
}

int DropTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DropTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant DropTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0) return {};
  const DropLine* l = line(static_cast<size_t>(index.row()));
  if (!l) return {};
  int c = index.column();
  if (role == Qt::DisplayRole) {
    // Cells are built on demand: a file of 50,000 lines costs nothing until shown.
    auto cells = drop_row_cells(state_.files()[file_].name(), *l, groups_.group_of(rows_[static_cast<size_t>(index.row())]));
    return QString::fromStdString(cells[static_cast<size_t>(c)]);
  }
  if (role == Qt::ToolTipRole) {
    const DropGroup* g = groups_.group_of(rows_[static_cast<size_t>(index.row())]);
    // Only the item and odds columns of grouped lines explain the group.
    if (!g || (c != 1 && c != 2)) return {};
    return QString::fromStdString(format("分组 %u（第%d行 %s），%d 个成员：\n实际概率 = 分组概率 × 1/%d × 自身爆率值", g->number,
                                         static_cast<int>(g->head + 1), std::string(state_.files()[file_].lines[g->head].raw()).c_str(),
                                         static_cast<int>(g->members.size()), static_cast<int>(g->members.size())));
  }
  if (role == Qt::TextAlignmentRole) {
    bool left = c == 0 || c == 1 || c == 6;
    return QVariant::fromValue(Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter));
  }
  return {};
}

QVariant DropTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* kHeads[COLUMNS] = {"怪物/文件", "物品名", "概率", "爆率值", "数量", "级别", "原始行"};
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(kHeads[section]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);  // headings are centred
  return {};
}

}  // namespace lzk
