// The zone-merge window: five steps, then backup, preview, run and report.
// The window gathers the plan and shows outcomes; merge_zone does the work.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "merge/merge_zone.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;

namespace lzk {

class Dialogs;
class HoverButton;

class MergeZoneProWin : public QDialog {
  Q_OBJECT
 public:
  MergeZoneProWin(QWidget* parent, Dialogs& dialogs, MergeClock clock = system_merge_clock());

  // Step 1: the master from a folder (scanned) or a database file.
  void choose_master_dir();
  void choose_master_db();
  // Step 2.
  void add_slave_dir();
  void add_slave_db();
  void remove_selected_slave();
  // Step 3.
  void choose_output();
  // The four actions.
  void backup();
  void preview();
  void run();
  void export_report();

  // The plan as the widgets hold it now.
  MergePlan plan() const;
  // The log exactly as shown.
  const std::string& log_text() const { return log_; }

  QLineEdit* master_entry() const { return master_entry_; }
  QLabel* master_info() const { return master_info_; }
  QListWidget* slave_list() const { return slave_list_; }
  QLineEdit* output_entry() const { return output_entry_; }
  QCheckBox* kind_box(size_t i) const { return kinds_[i]; }
  QComboBox* id_combo() const { return id_combo_; }
  QComboBox* role_combo() const { return role_combo_; }
  QComboBox* guild_combo() const { return guild_combo_; }
  QLineEdit* zone_entry() const { return zone_entry_; }
  QPlainTextEdit* log_view() const { return log_view_; }
  QScrollArea* content_area() const { return scroll_; }
  QLabel* notice() const { return notice_; }

 private:
  void log(const std::string& message);
  QWidget* build_header();
  QWidget* build_steps(QWidget* parent);

  Dialogs& dialogs_;
  MergeClock clock_;
  std::string master_;
  std::vector<std::string> slaves_;
  std::string log_;

  QLineEdit* master_entry_ = nullptr;
  QLabel* master_info_ = nullptr;
  QListWidget* slave_list_ = nullptr;
  QLineEdit* output_entry_ = nullptr;
  std::array<QCheckBox*, 12> kinds_{};
  QComboBox* id_combo_ = nullptr;
  QComboBox* role_combo_ = nullptr;
  QComboBox* guild_combo_ = nullptr;
  QLineEdit* zone_entry_ = nullptr;
  QPlainTextEdit* log_view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* notice_ = nullptr;
};

}  // namespace lzk
