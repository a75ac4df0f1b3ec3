// The multi-zone window: the zone list of a version, its add/edit dialog,
// saving the list and generating the 多区配置 folder.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "zones/zone_list.h"

class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QTreeWidget;

namespace lzk {

class Dialogs;
class HoverButton;

// "添加服务器" / "编辑服务器": five entries; accepted only with a usable record.
class ZoneDialog : public QDialog {
  Q_OBJECT
 public:
  ZoneDialog(QWidget* parent, Dialogs& dialogs, const QString& title, const ZoneRecord& initial);
  QLineEdit* entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  void save();
  const ZoneRecord& record() const { return record_; }

 private:
  Dialogs& dialogs_;
  std::vector<QLineEdit*> entries_;
  ZoneRecord record_;
};

class MultiZoneWin : public QDialog {
  Q_OBJECT
 public:
  MultiZoneWin(QWidget* parent, Dialogs& dialogs, const QString& dir);

  void choose_dir();
  ZoneDialog* add_zone();
  ZoneDialog* edit_selected();
  void delete_selected();
  void generate();
  void save();
  void start_all();
  void stop_all();

  const std::vector<ZoneRecord>& zones() const { return zones_; }
  QLineEdit* dir_entry() const { return dir_; }
  QTreeWidget* table() const { return table_; }
  QPlainTextEdit* log_view() const { return log_; }
  HoverButton* start_button() const { return start_; }
  HoverButton* stop_button() const { return stop_; }
  // Changes to the list not yet saved (names, ports, maps).
  bool unsaved() const;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  static std::vector<std::array<std::string, 5>> listed(const std::vector<ZoneRecord>& zones);
  std::vector<std::array<std::string, 5>> saved_;
  QWidget* build_header();
  void log(const std::string& line);
  void redraw();
  int selected_row() const;
  ZoneDialog* open_dialog(int row);

  Dialogs& dialogs_;
  std::vector<ZoneRecord> zones_;
  std::vector<QProcess*> processes_;
  QLineEdit* dir_ = nullptr;
  QTreeWidget* table_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  HoverButton* start_ = nullptr;
  HoverButton* stop_ = nullptr;
};

}  // namespace lzk
