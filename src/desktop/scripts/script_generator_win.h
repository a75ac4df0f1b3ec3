// The template window: pick one of the ready-made scripts, fill in its
// parameters, look at the result and put it into the editor.
#pragma once

#include <QDialog>
#include <vector>

#include "scripts/script_builder.h"

class QGridLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

namespace lzk {

class ScriptEditorWin;

class ScriptGeneratorWin : public QDialog {
  Q_OBJECT
 public:
  ScriptGeneratorWin(QWidget* parent, ScriptEditorWin& editor);

  QListWidget* list() const { return list_; }
  QPlainTextEdit* preview() const { return preview_; }
  // The entry of the i-th parameter of the selected template.
  QLineEdit* param_entry(int i) const;
  // Where the i-th entry sits in the parameter area (row, column).
  std::pair<int, int> param_cell(int i) const;

  void select(int index);      // rebuilds the parameter area; the preview stays
  void refresh_preview();      // "刷新预览"
  void generate_to_editor();   // "生成到编辑器"
  ScriptParams values() const;  // the entries' trimmed texts

 private:
  void build_params();

  ScriptEditorWin& editor_;
  QListWidget* list_;
  QWidget* param_box_;
  QGridLayout* params_;
  std::vector<QLineEdit*> entries_;
  QPlainTextEdit* preview_;
};

}  // namespace lzk
