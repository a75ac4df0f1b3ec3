// The version scanner window: choose a folder and categories, scan, list the
// findings with their details, open a finding's file, repair selected or all
// line findings, move leftover files to quarantine, export the report.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "versions/version_scanner.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace lzk {

class Dialogs;

class VersionScannerWin : public QDialog {
  Q_OBJECT
 public:
  // `quarantine_root` is where leftover files are moved (outside any version folder).
  VersionScannerWin(QWidget* parent, Dialogs& dialogs, const QString& dir, ScanSettings settings,
                    std::string quarantine_root);

  void choose_dir();
  void scan();
  void repair_selected();
  void repair_all();
  void quarantine();
  void export_report();
  void show_details(int row);
  void open_row(int row);

  const std::vector<ScanFinding>& findings() const { return findings_; }
  QLineEdit* dir_entry() const { return dir_; }
  QLabel* status() const { return status_; }
  QTreeWidget* table() const { return table_; }
  QPlainTextEdit* detail() const { return detail_; }
  QCheckBox* category_box(size_t i) const { return cats_[i]; }

 private:
  QWidget* build_header();
  void fill_rows();
  void refresh_marks();
  std::vector<size_t> selected_rows() const;
  void report_repairs(int n, const std::vector<std::string>& problems, const QString& tail);

  Dialogs& dialogs_;
  ScanSettings settings_;
  std::string quarantine_root_;
  std::string scanned_dir_;
  std::vector<ScanFinding> findings_;
  QLineEdit* dir_ = nullptr;
  QLabel* status_ = nullptr;
  QTreeWidget* table_ = nullptr;
  QPlainTextEdit* detail_ = nullptr;
  std::array<QCheckBox*, 5> cats_{};
};

}  // namespace lzk
