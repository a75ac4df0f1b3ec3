// Table and list adapters of the main window.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QColor>
#include <string>
#include <vector>

#include "core/drop_session.h"

namespace lzk {

// The file list: the files passing the file filter, one row each.
class FileListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit FileListModel(DropSession& state, QObject* parent = nullptr) : QAbstractListModel(parent), state_(state) {}
  void refill(const std::string& filter);
  void clear();
  // Repaints the labels (counts, unsaved marks) without refiltering.
  void relabel();
  const std::vector<size_t>& rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  DropSession& state_;
  std::vector<size_t> rows_;
};

// The drop table: the visible drop lines of the current file, held as line
// indices of the generation they were taken at; once the session's lines may
// have moved, the model shows nothing until it is refilled.
class DropTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int COLUMNS = 7;
  explicit DropTableModel(const DropSession& state, QObject* parent = nullptr)
      : QAbstractTableModel(parent), state_(state) {}
  void refill(size_t file, std::vector<size_t> rows);
  void clear();
  size_t file() const { return file_; }
  // Line index in the file of each table row.
  const std::vector<size_t>& rows() const { return rows_; }
  // The line of a table row while the model is current, else nullptr.
  const DropLine* line(size_t row) const;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const DropSession& state_;
  size_t file_ = 0;
  uint64_t generation_ = 0;
  std::vector<size_t> rows_;
  FileGroups groups_;  // of the file shown, taken at refill
};

}  // namespace lzk
