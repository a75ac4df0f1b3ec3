// The script catalogue window: search and filters on the left, one script
// with its details on the right, copy and save.
#pragma once

#include <QDialog>

#include "scripts/script_library.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace lzk {

class Dialogs;
class HoverButton;

class ScriptLibraryWin : public QDialog {
  Q_OBJECT
 public:
  ScriptLibraryWin(QWidget* parent, Dialogs& dialogs, const ScriptRecords& lib = SCRIPT_LIBRARY.records());

  // Rebuilds the list from the search text and the two drop-downs.
  void refresh_list();
  // Shows the record of a listed row.
  void show_row(int row);
  // "📋 复制脚本" and "💾 下载脚本".
  void copy_script();
  void save_script();

  const ScriptRecord* current() const { return current_; }
  const ScriptList& listed() const { return listed_; }
  QLineEdit* search_entry() const { return search_; }
  QComboBox* engine_combo() const { return engine_; }
  QComboBox* type_combo() const { return type_; }
  QTreeWidget* tree() const { return tree_; }
  QLabel* list_heading() const { return heading_; }
  QLabel* title_line() const { return title_; }
  QLabel* info_line() const { return info_; }
  QLabel* desc_line() const { return desc_; }
  QPlainTextEdit* content_view() const { return content_; }

 private:
  Dialogs& dialogs_;
  const ScriptRecords& lib_;
  ScriptList listed_;
  const ScriptRecord* current_ = nullptr;

  QLineEdit* search_ = nullptr;
  QComboBox* engine_ = nullptr;
  QComboBox* type_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* info_ = nullptr;
  QLabel* desc_ = nullptr;
  QPlainTextEdit* content_ = nullptr;
};

}  // namespace lzk
