// The main window of the desktop edition: the drop workbench.
#pragma once

#include <functional>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "core/drop_session.h"
#include "desktop/versions/version_host.h"

class QLabel;
class QLineEdit;
class QListView;
class QTreeView;
class QDoubleSpinBox;
class QScrollArea;
class QPushButton;
class QListWidget;
class QAction;
class QMenu;

namespace lzk {
class ServerManagerWin;
class UIAdminWin;
class ServerBook;

class FactorSpinBox;
class DiagnoseWin;
class BackupRestoreWin;
class TextReportWin;
class SmartAnalysisWin;
class AdvancedAdjustWin;
class SchemeManagerWin;
class FakePlayerWin;
class VersionManagerWin;
class MergeZoneProWin;
class ScriptLibraryWin;
class WebGeneratorWin;
class ScriptEditorWin;
class EquipmentSystemWin;
class VersionWriter;

class Dialogs;
class FileListModel;
class DropTableModel;
class HoverButton;

class Workbench : public QMainWindow, public VersionHost {
  Q_OBJECT
 public:
  explicit Workbench(Dialogs& dialogs, QWidget* parent = nullptr);
  ~Workbench() override;

  DropSession& state() { return state_; }
  // The multiplier field's text as last typed.
  const std::string& mult_text() const { return mult_text_; }
  Dialogs& dialogs() override { return dialogs_; }

  // The version tools window ("🛠️ 版本工具").
  VersionManagerWin* open_version_tools();
  // What the version tools use of this window.
  QWidget* host_widget() override { return this; }
  void load_version_drops(const QString& dir) override { load_dir(dir, true); }
  QString loaded_drop_dir() const override { return QString::fromStdString(state_.last_dir()); }
  bool confirm_drop_changes() override { return confirm_unsaved(); }
  void show_status(const QString& text) override { set_status(text); }
  void open_version_mgr() override { open_version_tools(); }
  std::function<void()> launcher(VersionLauncher which) override;

  // Loading and saving.
  void load_dir(const QString& dir, bool silent = false);
  void open_dir();
  void open_file();
  // Opens a folder (as load_dir) or one drop file, as named on the command line.
  void open_path(const QString& path);
  void open_file_path(const QString& path);
  void reload_current();
  void save_current();
  void save_all();
  // At start: the last directory of the settings, loaded quietly when it exists.
  void restore_last_dir();

  void set_status(const QString& msg);
  void smart_snapshot();
  // The 版本数量 card: the versions of the registry now.
  void refresh_version_card();
  void update_suggest();
  void _refresh_table();
  void _refresh_file_list();
  std::vector<DropLine*> _visible_drops();
  void toggle_theme();
  void reload_ui();
  // Rebuilds the window with texts a store read brought after it was built.
  void apply_loaded_texts();
  void show_help();
  // 帮助 → 检查更新 (update_check.cpp).
  void check_update();

  // Row editing (edit row, row menu, suggestions, undo).
  void edit_selected();
  void apply_edit();
  void delete_selected();
  void add_drop();
  void _duplicate_selected();
  void _quick_prob(int den);
  // Row menu "设置分组概率…": the odds of the selected member's #CHILD group.
  void _set_group_odds();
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
  // 假人系统 (opened from the version tools).
  FakePlayerWin* open_fake_players();
  // 服务器管理 (the operator's game servers) and the UI text editor (for
  // administrators only: deploy.json "ui_admin": true).
  ServerManagerWin* open_server_manager();
  UIAdminWin* open_ui_admin();
  // Launchers of windows that work on their own files (also called by the
  // version tools); each returns the window, or nullptr after an error box
  // ("打开合区工具失败：%s", …).
  MergeZoneProWin* open_merge_zone();
  ScriptLibraryWin* open_script_library();
  WebGeneratorWin* open_web_generator();
  // Launchers of the script editor and the equipment window (the version
  // tools window calls them too); both open modal over this window.
  ScriptEditorWin* open_script_editor();
  EquipmentSystemWin* open_equip_system();
  // The version registry the editor's map and NPC dialogs write through;
  // without one the editor writes into the current version of versions.json.
  void set_version_writer(VersionWriter* writer) { version_writer_ = writer; }
  // After an operation on many files: list, table and dashboard again, and
  // the status when it succeeded.
  void after_bulk(const Result& r);
  // Asks about unsaved changes of the loaded files at this path (before
  // they are read again); true when the caller may go on.
  bool confirm_unsaved_at(const std::string& path);
  std::string item_filter_text() const;

  // Table rows (view rows, top to bottom as shown) selected now, ascending.
  std::vector<int> selected_rows() const;
  // Line indices of the selected rows in the current file, ascending (file
  // order, whatever order the view is sorted in).
  std::vector<size_t> selected_line_indices() const;
  // Shows an edit's outcome: list marks, table, dashboard, tips, status and
  // any box. The selection stays on the same lines, or on `keep` when given
  // (operations that move lines say where the lines went).
  void finish_edit(const Result& r, const std::optional<std::vector<size_t>>& keep = std::nullopt);
  // After lines changed in place (the editing windows call this): list marks,
  // table with its selection, dashboard and tips.
  void refresh_after_change();
  void select_rows(const std::vector<int>& rows);

  // The table's sort: a column and direction, or file order (column -1).
  int sort_column() const { return sort_column_; }
  bool sort_ascending() const { return sort_ascending_; }
  void sort_by(int column, bool ascending);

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
  // Buttons of windows still to come: disabled with a tooltip until wired.
  HoverButton* analysis_button() const { return btn_analysis_; }
  HoverButton* advanced_button() const { return btn_advanced_; }
  HoverButton* scheme_mgr_button() const { return btn_scheme_mgr_; }
  HoverButton* diagnose_button() const { return btn_diagnose_; }
  HoverButton* backup_button() const { return btn_backup_; }
  HoverButton* report_button() const { return btn_report_; }
  // A command of the menu bar by its label (without the key shown beside it).
  QAction* menu_action(const QString& label) const;
  // Toolbar buttons by their label text.
  HoverButton* toolbar_button(const QString& text) const;
  const std::vector<HoverButton*>& toolbar_buttons() const { return toolbar_buttons_; }
  FileListModel* file_model() const { return file_model_; }
  DropTableModel* table_model() const { return table_model_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  // What the table shows besides its rows: which lines are selected, the
  // current line and how far it is scrolled; kept across refills.
  struct TableView {
    std::vector<size_t> lines;
    std::optional<size_t> current;
    int scroll = 0;
  };
  TableView table_view() const;
  void refill_table(const TableView& keep);
  void on_heading_clicked(int column);
  void place_suggestions();
  void build();
  void build_menu();  // once: the menu bar outlives rebuilds of the window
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
  std::string mult_text_ = "2";  // the multiplier field's text, kept across rebuilds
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
  HoverButton* btn_analysis_ = nullptr;
  HoverButton* btn_advanced_ = nullptr;
  HoverButton* btn_scheme_mgr_ = nullptr;
  HoverButton* btn_diagnose_ = nullptr;
  HoverButton* btn_backup_ = nullptr;
  HoverButton* btn_report_ = nullptr;
  VersionWriter* version_writer_ = nullptr;
  // Builds the window again on the files in memory: the current file, its
  // shown lines and scroll position stay.
  void rebuild_on_same_files();
  uint64_t texts_seen_ = 0;  // the count of store-read changes the window was built with
  int text_listener_ = 0;
  bool syncing_list_ = false;  // the program moves the list's highlight: not a choice of file
  int sort_column_ = -1;
  bool sort_ascending_ = true;
  std::map<QString, QLabel*> cards_;
  std::vector<HoverButton*> toolbar_buttons_;
};

}  // namespace lzk
