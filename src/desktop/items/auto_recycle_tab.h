// The equipment window's auto-recycle tab: quality, reward type and the items recycled automatically.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "items/equipment_form.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTreeWidget;

namespace lzk {

class EquipmentSystemWin;
class HoverButton;

class AutoRecycleTab : public QWidget {
  Q_OBJECT
 public:
  // Takes the window by reference, so there is no null case to handle.
  explicit AutoRecycleTab(EquipmentSystemWin& win);

  // Hands out the tab's own list rather than a copy; references and iterators into it can go stale
  // once a row is added or removed.
  const std::vector<AutoRecycleRecord>& records() const { return records_; }
  QLineEdit* npc_entry() const { return npc_; }
  QCheckBox* enabled_box() const { return enabled_; }
  QTreeWidget* table() const { return table_; }
  std::string quality() const;
  std::string reward() const;
  void set_quality(const std::string& name);
  void set_reward(const std::string& code);

  void add_item();        // "添加装备"
  void delete_selected(); // "删除选中"
  void select_all();      // "全选自动回收"
  void select_none();     // "全不选"
  void generate();        // "一键生成自动回收脚本"

 private:
  void redraw();
  // Bound once at construction, so the tab must not outlive the window.
  EquipmentSystemWin& win_;
  std::vector<AutoRecycleRecord> records_;
  // This and the widget pointers below have no initial value; the constructor has to set them
  // before an accessor is used.
  QLineEdit* npc_;
  QCheckBox* enabled_;
  QButtonGroup* quality_;
  QButtonGroup* reward_;
  QTreeWidget* table_;
};

}  // namespace lzk
