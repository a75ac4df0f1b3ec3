// The version optimizer window: tick catalogue items, scan the version's
// configuration against them, review the lines an optimisation would change
// (partial-key lines unticked) and write the chosen ones, export the report.
#pragma once

#include <QDialog>
#include <map>
#include <set>
#include <string>

#include "versions/version_manager.h"
#include "versions/version_optimizer.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace lzk {

class Dialogs;

// The list of lines a run will change, each with a tick; accepted, the
// window writes the ticked ones.
class OptConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  OptConfirmDialog(QWidget* parent, const OptPlan& plan);
  QTreeWidget* table() const { return table_; }
  // The plan with the ticks as the operator left them.
  OptPlan chosen() const;

 private:
  OptPlan plan_;
  QTreeWidget* table_ = nullptr;
};

class VersionOptimizerWin : public QDialog {
  Q_OBJECT
 public:
  VersionOptimizerWin(QWidget* parent, Dialogs& dialogs, const std::string& name, const VersionRecord& record);

  void select_all();
  void select_none();
  void reset_defaults();
  void scan();
  // Builds the plan and opens the confirmation (nullptr when there is nothing to confirm:
  // the run then goes on at once for the manual items).
  OptConfirmDialog* start_optimization();
  void apply(const OptPlan& plan);
  void export_report();

  std::set<std::string> ticked() const;
  QCheckBox* item_box(const std::string& key) const { return boxes_.at(key); }
  QPlainTextEdit* result() const { return result_; }
  QLabel* issue_label() const { return issues_; }
  std::string result_text() const;

 private:
  QWidget* build_header();
  QWidget* build_left(QWidget* parent);
  void append(const std::vector<std::string>& lines);

  Dialogs& dialogs_;
  std::string name_;
  VersionRecord record_;
  int last_issues_ = 0;
  bool scanned_ = false;
  std::map<std::string, QCheckBox*> boxes_;
  QPlainTextEdit* result_ = nullptr;
  QLabel* issues_ = nullptr;
};

}  // namespace lzk
