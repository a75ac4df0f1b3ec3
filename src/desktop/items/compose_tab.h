// The equipment window's compose tab: recipes of targets, materials, costs and chances.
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
class QVBoxLayout;

namespace lzk {

class EquipmentSystemWin;
class HoverButton;

class ComposeTab : public QWidget {
  Q_OBJECT
 public:
  explicit ComposeTab(EquipmentSystemWin& win);

  const std::vector<ComposeRecipe>& recipes() const { return recipes_; }
  std::optional<size_t> remembered() const { return remembered_; }
  QLineEdit* npc_entry() const { return npc_; }
  QTreeWidget* table() const { return table_; }
  QComboBox* target_box() const { return target_; }
  QComboBox* job_box() const { return job_; }
  QLineEdit* extras_entry() const { return extras_; }
  // 金币, 元宝, 金刚石, 成功率, 等级
  QLineEdit* field(const std::string& key) const;
  // The material rows: name box and count entry.
  const std::vector<std::pair<QComboBox*, QLineEdit*>>& material_rows() const { return rows_; }

  ComposeRecipe form() const;
  void show_recipe(const ComposeRecipe& r);
  void on_select(int row);
  void add_material_row();    // "+ 添加材料"
  void remove_last_row();     // "- 删除末行"
  void add_new();             // "添加新配方"
  void batch_add();           // "批量添加(多选)"
  void update_selected();     // "更新选中"
  void delete_selected();     // "删除选中"
  void generate();            // "一键生成装备合成NPC脚本（完整版）"
  void set_names(const std::vector<std::string>& names);

 private:
  void redraw();
  EquipmentSystemWin& win_;
  std::vector<ComposeRecipe> recipes_;
  std::optional<size_t> remembered_;
  std::vector<std::string> names_;  // what new material rows offer
  QLineEdit* npc_;
  QTreeWidget* table_;
  QComboBox* target_;
  QComboBox* job_;
  QLineEdit* extras_;
  std::vector<std::pair<std::string, QLineEdit*>> fields_;
  std::vector<std::pair<QComboBox*, QLineEdit*>> rows_;
  QVBoxLayout* rows_box_;
};

}  // namespace lzk
