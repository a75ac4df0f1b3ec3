// The version tools window: the imported versions, the current one's
// details, import, switch, rescan and removal, the port, map and NPC dialogs,
// and the launchers of the tools that work on a version.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "versions/version_manager.h"

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPoint;

namespace lzk {

class Dialogs;
class HoverButton;
class VersionHost;
class PortDialog;
class AddMapDialog;
class AddNpcDialog;
class VersionScannerWin;
class VersionOptimizerWin;
class MultiZoneWin;

class VersionManagerWin : public QDialog {
  Q_OBJECT
 public:
  // With a host (the main window) the window loads the current version's
  // drop files there and opens the host's tools; without one those are off.
  VersionManagerWin(QWidget* parent, Dialogs& dialogs, VersionHost* host = nullptr);

  VersionManager& registry() { return reg_; }
  QListWidget* list() const { return list_; }
  QLabel* current_label() const { return current_; }
  QPlainTextEdit* info() const { return info_; }
  QMenu* list_menu() const { return menu_; }
  // A button of the window by its label text.
  HoverButton* button(const QString& text) const;

  // List rows, current-version line and information panel from the registry.
  void refresh();
  void redraw_info();
  // "＋ 导入版本目录"
  void import_version();
  // "－ 删除选中版本" and the list's "删除该版本"
  void remove_selected();
  // A click on a row: that version becomes current.
  void switch_to_row(int row);
  // A right click on the list at `pos` (viewport coordinates): selects the
  // nearest row without switching and opens the menu.
  void show_list_menu(const QPoint& pos);
  // "🔄 重新扫描配置"
  void rescan();
  // The editing dialogs; nullptr when a warning was shown instead.
  PortDialog* open_port_dialog();
  AddMapDialog* open_map_dialog();
  AddNpcDialog* open_npc_dialog();
  // The version tools, for the selected row's version (nullptr when a
  // warning or an error was shown instead).
  VersionScannerWin* open_scanner();
  VersionOptimizerWin* open_optimizer();
  MultiZoneWin* open_multi_zone();

 private:
  QWidget* build_top(QWidget* parent);
  QWidget* build_left(QWidget* parent);
  QWidget* build_right(QWidget* parent);
  HoverButton* add_button(QWidget* parent, const QString& text, const QString& bg, const QString& hover, int chars);
  // The current version's drop folder into the host, when it is not loaded
  // there already. False when the operator cancelled at the unsaved-edits question.
  bool load_current_drops(bool& loaded);
  // Whether loading `rec`'s drops would replace what the host shows.
  bool would_load(const VersionRecord* rec) const;
  const VersionRecord* selected() const;
  const VersionRecord* need_current(const char* message);
  void tell_save();
  void select_row_quietly(int row);

  Dialogs& dialogs_;
  VersionHost* host_;
  VersionManager reg_;
  QLabel* current_ = nullptr;
  QListWidget* list_ = nullptr;
  QMenu* menu_ = nullptr;
  QPlainTextEdit* info_ = nullptr;
  std::vector<HoverButton*> buttons_;
};

}  // namespace lzk
