// The main window of the desktop edition: the drop workbench.
#pragma once

#include <functional>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

#include "core/drop_session.h"

class QLabel;
class QLineEdit;
class QListView;
class QTreeView;
class QDoubleSpinBox;
class QScrollArea;
class QPushButton;
class QListWidget;
class QMenu;

namespace lzk {

class FactorSpinBox;
class DiagnoseWin;
class BackupRestoreWin;
class TextReportWin;
class SmartAnalysisWin;
class AdvancedAdjustWin;
class SchemeManagerWin;

class Dialogs;
class FileListModel;
class DropTableModel;
class HoverButton;

class Workbench : public QMainWindow {
  Q_OBJECT
 public:
  explicit Workbench(Dialogs& dialogs, QWidget* parent = nullptr);
  ~Workbench() override;

  DropSession& state() { return state_; }
  Dialogs& dialogs() { return dialogs_; }

  // Loading and saving.
  void load_dir(const QString& dir, bool silent = false);
  void open_dir();
  void open_file();
  void reload_current();
  void save_current();
  void save_all();
  // At start: the last directory of the settings, loaded quietly when it exists.
  void restore_last_dir();

  void set_status(const QString& msg);
  void smart_snapshot();
  void update_suggest();
  void _refresh_table();
  void _refresh_file_list();
  std::vector<DropLine*> _visible_drops();
  void toggle_theme();
  void reload_ui();
  void show_help();

  // Row editing (edit row, row menu, suggestions, undo).
  void edit_selected();
  void apply_edit();
  void delete_selected();
  void add_drop();
  void _duplicate_selected();
  void _quick_prob(int den);
  void undo_last();
  void _update_suggest();
  void _pick_suggest(const QString& name);
  void _show_context_menu(const QPoint& pos);
  // Bulk changes.
  void batch_scale(const QString& scope);
  void quick_scale(double mult);
  void keyword_adjust();
  void open_scheme();

  // Tool windows over all loaded files; each returns the window it opened
  // (nullptr when it refused with a box).
  DiagnoseWin* smart_diagnose();
  BackupRestoreWin* restore_backup();
  TextReportWin* show_report();
  SmartAnalysisWin* open_analysis();
  AdvancedAdjustWin* open_advanced();
  SchemeManagerWin* open_scheme_manager();
  // After an operation on many files: list, table and dashboard again, and
  // the status when it succeeded.
  void after_bulk(const Result& r);
  // Asks about unsaved changes of the loaded files at this path (before
  // they are read again); true when the caller may go on.
  bool confirm_unsaved_at(const std::string& path);
  std::string item_filter_text() const;

  // Table rows selected now, ascending, within the visible rows.
  std::vector<int> selected_rows() const;
  // Line indices of the selected rows in the current file (file order).
  std::vector<size_t> selected_line_indices() const;
  // Shows an edit's outcome: list marks, table, status and any box.
  void finish_edit(const Result& r);
  void select_rows(const std::vector<int>& rows);

  // Asks 保存/不保存/取消 when files have unsaved changes; true when the
  // caller may go on (saved, discarded or nothing to ask).
  bool confirm_unsaved(bool only_current = false);
  // Runs a save, asking first when another program changed a file meanwhile;
  // sets the status and returns the outcome for the caller to show.
  Result run_save(const std::function<Result(bool)>& save);
  // Marks a file changed and repaints its list row (the editing windows call this).
  void mark_changed(const DropFile* f);

  // Widgets, for the windows that work on this one and for tests.
  QLineEdit* file_filter() const { return file_filter_; }
  QLineEdit* item_filter() const { return item_filter_; }
  QListView* file_list() const { return file_list_; }
  QTreeView* table() const { return table_; }
  QLabel* count_label() const { return count_label_; }
  QLabel* status_label() const { return status_label_; }
  QLabel* tip_label() const { return tip_label_; }
  QLabel* card(const QString& key) const { return cards_.count(key) ? cards_.at(key) : nullptr; }
  FactorSpinBox* mult_spin() const { return mult_spin_; }
  QLineEdit* edit_item() const { return edit_item_; }
  QLineEdit* edit_den() const { return edit_den_; }
  QLineEdit* edit_count() const { return edit_count_; }
  QListWidget* suggest_list() const { return suggest_; }
  QMenu* row_menu() const { return row_menu_; }
  HoverButton* apply_sel_button() const { return apply_sel_; }
  QScrollArea* toolbar_area() const { return toolbar_area_; }
  // Toolbar buttons by their label text.
  HoverButton* toolbar_button(const QString& text) const;
  const std::vector<HoverButton*>& toolbar_buttons() const { return toolbar_buttons_; }
  FileListModel* file_model() const { return file_model_; }
  DropTableModel* table_model() const { return table_model_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void build();
  QWidget* build_header(QWidget* parent);
  QWidget* build_dashboard(QWidget* parent);
  QWidget* build_tipbar(QWidget* parent);
  QWidget* build_toolbar(QWidget* parent);
  QWidget* build_body(QWidget* parent);
  QWidget* build_edit_row(QWidget* parent);
  void build_row_menu();
  // Marks the file changed and repaints list, table and status after an edit.
  void show_file(size_t index);
  void on_file_selected(int row);
  bool save_dirty_files();

  DropSession state_;
  Dialogs& dialogs_;
  FileListModel* file_model_ = nullptr;
  DropTableModel* table_model_ = nullptr;

  QLineEdit* file_filter_ = nullptr;
  QLineEdit* item_filter_ = nullptr;
  QListView* file_list_ = nullptr;
  QTreeView* table_ = nullptr;
  QLabel* count_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  QLabel* tip_label_ = nullptr;
  FactorSpinBox* mult_spin_ = nullptr;
  QScrollArea* toolbar_area_ = nullptr;
  QLineEdit* edit_item_ = nullptr;
  QLineEdit* edit_den_ = nullptr;
  QLineEdit* edit_count_ = nullptr;
  QListWidget* suggest_ = nullptr;
  QMenu* row_menu_ = nullptr;
  HoverButton* apply_sel_ = nullptr;
  std::map<QString, QLabel*> cards_;
  std::vector<HoverButton*> toolbar_buttons_;
};

}  // namespace lzk
