// The script editor: open, edit, format, check and save NPC scripts, and the
// doors to the template window, the description matcher, the equipment
// window and the map and NPC dialogs.
#pragma once

#include <QDialog>
#include <QString>
#include <set>
#include <string>

#include "desktop/items/script_sink.h"

class QLabel;
class QLineEdit;

namespace lzk {

class CodeEditor;
class Dialogs;
class VersionWriter;
class HoverButton;
class ScriptGeneratorWin;
class SmartScriptDialog;
class MapConfigDialog;
class NpcConfigDialog;
class SyntaxResultWin;
class EquipmentSystemWin;

class ScriptEditorWin : public QDialog, public ScriptSink {
  Q_OBJECT
 public:
  // `operator_name` keys the equipment window's item database; `versions`
  // writes maps and NPCs into the current server version (null: no registry,
  // the dialogs then only insert blocks).
  ScriptEditorWin(QWidget* parent, Dialogs& dialogs, std::string operator_name, VersionWriter* versions = nullptr);

  // Top bar.
  void open_file();                      // "打开"
  bool open_path(const QString& path);   // loads the file, after asking about unsaved changes
  bool save();                           // "保存"
  bool save_as();                        // "另存为"
  // Toolbar; each window or dialog opens modal over the editor and is returned.
  ScriptGeneratorWin* open_templates();  // "模板生成"
  SmartScriptDialog* smart_generate();   // "智能写脚本"
  EquipmentSystemWin* open_equipment();  // "装备系统"
  MapConfigDialog* add_map();            // "一键加地图"
  NpcConfigDialog* add_npc();            // "一键加NPC"
  void format();                         // "自动排版"
  SyntaxResultWin* check();              // "语法检查" (a window only when something was found)
  void clear();                          // "清空"
  // Ctrl+F shows the find bar; Enter there (or F3) finds the next match,
  // going round to the top once; false with a status when there is none.
  void show_find();
  bool find_next();
  QLineEdit* find_entry() const { return find_entry_; }

  // What other windows do to the editor.
  QString text() const;
  bool has_text() const;  // not blank
  void replace_text(const QString& text);
  void insert_at_cursor(const QString& text);
  void highlight_all();
  void set_status(const QString& text);
  // ScriptSink: the equipment window's output.
  void append_script(const std::string& text) override;
  void refresh_line_numbers() override;
  void set_script_status(const std::string& text) override;

  Dialogs& dialogs() const { return dialogs_; }
  VersionWriter* versions() const { return versions_; }
  CodeEditor* editor() const { return editor_; }
  QLabel* status_label() const { return status_; }
  QLabel* file_label() const { return file_label_; }
  QLabel* position_label() const { return position_; }
  QLabel* encoding_label() const { return encoding_; }
  const QString& current_file() const { return current_; }
  HoverButton* button(const QString& text) const;
  bool modified() const;

 public slots:
  void reject() override;

 private:
  // Asks 保存/不保存/取消 about unsaved changes; true when the caller may go on.
  bool confirm_discard();
  bool load_path(const QString& path);
  bool write_to(const QString& path);
  void update_position();
  QWidget* build_top(QWidget* parent);
  QWidget* build_toolbar(QWidget* parent);
  QWidget* build_find_bar(QWidget* parent);
  QWidget* find_bar_ = nullptr;
  QLineEdit* find_entry_ = nullptr;

  Dialogs& dialogs_;
  std::string operator_;
  VersionWriter* versions_;
  CodeEditor* editor_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* file_label_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* encoding_ = nullptr;
  QString current_;
  std::string codec_;    // how the current text was read ("" when it came from no file)
  bool lf_only_ = false;
  std::set<QString> backed_up_;  // files this editor has already kept a .bak of
};

}  // namespace lzk
