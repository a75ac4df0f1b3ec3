// The equipment window's recycle tab: what an NPC buys back and for what.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "items/equipment_form.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace lzk {

class EquipmentSystemWin;
class HoverButton;

class RecycleTab : public QWidget {
  Q_OBJECT
 public:
  explicit RecycleTab(EquipmentSystemWin& win);

  const std::vector<RecycleRecord>& records() const { return records_; }
  std::optional<size_t> remembered() const { return remembered_; }
  QLineEdit* npc_entry() const { return npc_; }
  QTreeWidget* table() const { return table_; }
  QComboBox* item_box() const { return item_; }
  QComboBox* extra_box() const { return extra_; }
  // The form's fields: 金币, 元宝, 金刚石, 声望, 经验, 数量.
  QLineEdit* field(const std::string& key) const;

  RecycleRecord form() const;
  void on_select(int row);    // a click on a row
  void add_new();             // "添加新装备"
  void batch_add();           // "批量添加(多选)"
  void update_selected();     // "更新选中"
  void delete_selected();     // "删除选中"
  void generate();            // "一键生成装备回收NPC脚本（多奖励版）"
  void set_names(const std::vector<std::string>& names);

 private:
  void redraw();
  EquipmentSystemWin& win_;
  std::vector<RecycleRecord> records_;
  std::optional<size_t> remembered_;
  QLineEdit* npc_;
  QTreeWidget* table_;
  QComboBox* item_;
  QComboBox* extra_;
  std::vector<std::pair<std::string, QLineEdit*>> fields_;
};

}  // namespace lzk
