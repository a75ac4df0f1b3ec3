// The item database window: the operator's item names, imported, scanned,
// added and removed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace lzk {

class Dialogs;
class ItemDB;
class HoverButton;

class ItemDBWin : public QDialog {
  Q_OBJECT
 public:
  // `db` belongs to the caller, who goes on using it; `on_change` runs after
  // every change (its failures are ignored).
  ItemDBWin(QWidget* parent, Dialogs& dialogs, ItemDB& db, std::function<void()> on_change = {});

  QLineEdit* search_entry() const { return search_; }
  QListWidget* list() const { return list_; }
  QLabel* count_label() const { return count_; }
  QLabel* note_label() const { return note_; }

  void import_text();   // "导入物品库文本"
  void scan_folder();   // "扫描爆率文件目录"
  void add_item();      // "添加物品"
  void delete_selected();  // "删除选中"
  void reset_defaults();   // "恢复默认"
  void finish();        // "完成并刷新界面"

 private:
  void refresh();
  void notify();
  // Shows a failed save ("保存失败") or a note that came with a good one; true when saved.
  bool show_save(const Result& saved);

  Dialogs& dialogs_;
  ItemDB& db_;
  std::function<void()> on_change_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* count_;
  QLabel* note_;
};

}  // namespace lzk
