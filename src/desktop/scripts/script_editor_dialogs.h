// The script editor's small windows: the description dialog, the map and NPC
// dialogs, and the list of findings of the syntax check.
#pragma once

#include <QDialog>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scripts/config_blocks.h"
#include "scripts/script_lang.h"

class QComboBox;
class QFormLayout;
class QVBoxLayout;
class QLineEdit;
class QListWidget;

namespace lzk {

class ScriptEditorWin;
class HoverButton;

// "智能写脚本": a description in, a script from the matching template out.
class SmartScriptDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SmartScriptDialog(ScriptEditorWin& editor);
  QLineEdit* entry() const { return entry_; }
  void generate();  // "生成脚本" (and Return in the entry)

 private:
  ScriptEditorWin& editor_;
  QLineEdit* entry_;
};

// Entry fields by key, laid out label + entry per row.
class ConfigDialogBase : public QDialog {
  Q_OBJECT
 public:
  QLineEdit* field(const std::string& key) const;
  // The "写入版本配置" button; null when it is not offered.
  HoverButton* write_button() const { return write_; }

 protected:
  ConfigDialogBase(ScriptEditorWin& editor, const QString& title, const QString& heading, int w, int h);
  void add_field(const std::string& key, const QString& label, const QString& value);
  // Shows the outcome of a write into the version; true when the dialog may close.
  bool show_write(const VersionWrite& w);
  void add_buttons(const QString& generate_text, bool offer_write);
  virtual void generate() = 0;
  virtual void write_version() = 0;

  ScriptEditorWin& editor_;
  std::optional<VersionTarget> version_;
  QFormLayout* form_ = nullptr;
  QVBoxLayout* root_ = nullptr;
  std::map<std::string, QLineEdit*> fields_;
  HoverButton* write_ = nullptr;
};

class MapConfigDialog : public ConfigDialogBase {
  Q_OBJECT
 public:
  explicit MapConfigDialog(ScriptEditorWin& editor);
  MapForm form() const;
  void generate() override;       // "生成地图脚本"
  void write_version() override;  // "写入版本配置"
};

class NpcConfigDialog : public ConfigDialogBase {
  Q_OBJECT
 public:
  explicit NpcConfigDialog(ScriptEditorWin& editor);
  NpcForm form() const;
  QComboBox* type_box() const { return type_; }
  void generate() override;       // "生成NPC脚本"
  void write_version() override;  // "写入版本配置"

 private:
  QComboBox* type_;
};

// "语法检查结果": one line per finding; a click puts the cursor on its line.
class SyntaxResultWin : public QDialog {
  Q_OBJECT
 public:
  SyntaxResultWin(ScriptEditorWin& editor, const std::vector<ScriptIssue>& issues);
  QListWidget* list() const { return list_; }
  // Moves the editor's cursor to the finding's line (findings about the whole script have none).
  void go_to(int row);

 private:
  ScriptEditorWin& editor_;
  std::vector<ScriptIssue> issues_;
  QListWidget* list_;
};

}  // namespace lzk
