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

// The drop table: the visible drop lines of the current file.
class DropTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int COLUMNS = 7;
  explicit DropTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void refill(const std::string& file_name, std::vector<DropLine*> lines);
  void clear();
  const std::vector<DropLine*>& lines() const { return lines_; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::string file_name_;
  std::vector<DropLine*> lines_;
};

}  // namespace lzk
