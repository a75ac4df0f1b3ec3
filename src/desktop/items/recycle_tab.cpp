/*
 * Edits the equipment an NPC buys back and turns it into a script. records_ is the data, and the
 * table is redrawn from it after each change, so a table row number doubles as an index into
 * records_. A click copies a record into the form and keeps its index in remembered_;
 * update_selected() writes the form back to that index. generate() checks the records and hands
 * the script text to the window's output().
 */
#include "desktop/items/recycle_tab.h"

#include "items/equipment_request.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "base/unicode_text.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/items/equipment_tab_parts.h"

namespace lzk {

using namespace equip_parts;

// ---------------------------------------------------------------- 装备回收

RecycleTab::RecycleTab(EquipmentSystemWin& win) : QWidget(&win), win_(win), records_(default_recycle_records()) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  npc_ = npc_row(root, this, "回收商人", hint(this, "（点击列表中的装备 → 下方表单自动填充 → 修改后点「更新选中」）"));
  table_ = make_table(this, {"装备名称", "金币", "元宝", "金刚石", "声望", "经验", "额外物品", "数量"},
                      {130, 75, 65, 65, 55, 65, 90, 45}, 7, 0);
  // itemClicked comes from the user's mouse, so selecting a row from code does not refill the
  // form.
  connect(table_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { on_select(table_->indexOfTopLevelItem(item)); });
  root->addWidget(table_, 1);

  auto* box = group(this, "编辑选中装备（或添加新装备）");
  auto* g = new QVBoxLayout(box);
  auto* row1 = new QHBoxLayout();
  row1->addWidget(label(box, "装备名："));
  item_ = name_box(box, win.item_names(), false, 9);
  row1->addWidget(item_);
  // The keys are what field() searches for. form() and on_select() spell them out again, so a
  // renamed key must change in all three places.
  const std::pair<const char*, const char*> amounts[] = {
      {"gold", "金币"}, {"credit", "元宝"}, {"diamond", "金刚石"}, {"fame", "声望"}, {"exp", "经验"}};
  for (const auto& [key, text] : amounts) {
    row1->addSpacing(8);
    row1->addWidget(label(box, QString(text) + "："));
    auto* e = parts::entry(box, "", 8);
    row1->addWidget(e);
    fields_.push_back({key, e});
  }
  row1->addStretch();
  g->addLayout(row1);
  auto* row2 = new QHBoxLayout();
  row2->addWidget(label(box, "额外物品："));
  extra_ = name_box(box, win.item_names(), true, 9);
  row2->addWidget(extra_);
  row2->addSpacing(8);
  row2->addWidget(label(box, "数量："));
  auto* count = parts::entry(box, "0", 8);
  row2->addWidget(count);
  row2->addStretch();
  fields_.push_back({"count", count});
  g->addLayout(row2);
  auto* buttons = new QHBoxLayout();
  auto add_btn = [&](const QString& text, const std::string& bg, const std::string& hover, void (RecycleTab::*a)()) {
    auto* b = btn(box, text, bg, hover);
    connect(b, &QPushButton::clicked, this, a);
    buttons->addWidget(b);
  };
  add_btn("添加新装备", C_SUCCESS, C_SUCCESS_H, &RecycleTab::add_new);
  add_btn("批量添加(多选)", C_PURPLE, C_PURPLE_H, &RecycleTab::batch_add);
  add_btn("更新选中", C_INFO, C_INFO_H, &RecycleTab::update_selected);
  add_btn("删除选中", C_DANGER, C_DANGER_H, &RecycleTab::delete_selected);
  buttons->addStretch();
  g->addLayout(buttons);
  root->addWidget(box);
  auto* gen = btn(this, "一键生成装备回收NPC脚本（多奖励版）", C_ACCENT, C_ACCENT_H);
  connect(gen, &QPushButton::clicked, this, &RecycleTab::generate);
  root->addWidget(gen);
  redraw();
}

// Returns null for an unknown key. on_select() uses the pointer straight away, so it must pass
// only keys that the constructor put in fields_.
QLineEdit* RecycleTab::field(const std::string& key) const {
  for (const auto& [k, e] : fields_) {
    if (k == key) return e;
  }
  return nullptr;
}

// The values are matched by position, not by key: item, the five amounts, the extra item, then its
// count.
RecycleRecord RecycleTab::form() const {
  return read_recycle_form({text_of(item_), text_of(field("gold")), text_of(field("credit")),
                            text_of(field("diamond")), text_of(field("fame")), text_of(field("exp")),
                            text_of(extra_), text_of(field("count"))});
}

// Values go in the order of the column titles set in the constructor. Clearing the table also
// drops its selection, while remembered_ stays as it was.
void RecycleTab::redraw() {
  table_->clear();
  for (const auto& r : records_) {
    add_row(table_, {q(r.item), q(r.gold), q(r.credit), q(r.diamond), q(r.fame), q(r.exp), q(r.extra_item),
                     q(r.extra_count)});
  }
}

void RecycleTab::on_select(int row) {
  // indexOfTopLevelItem() gives -1 for an item it does not find, so the sign is tested before the
  // cast to size_t.
  if (row < 0 || row >= static_cast<int>(records_.size())) return;
  remembered_ = static_cast<size_t>(row);
  const RecycleRecord& r = records_[static_cast<size_t>(row)];
  item_->setEditText(q(r.item));
  field("gold")->setText(q(r.gold));
  field("credit")->setText(q(r.credit));
  field("diamond")->setText(q(r.diamond));
  field("fame")->setText(q(r.fame));
  field("exp")->setText(q(r.exp));
  extra_->setEditText(q(r.extra_item));
  field("count")->setText(q(r.extra_count));
  win_.set_status(q("已选中：" + r.item + "（修改后点「更新选中」保存）"));
}

void RecycleTab::add_new() {
  // Appending leaves earlier indexes alone, so remembered_ still points at the same record.
  records_.push_back(form());
  redraw();
  win_.set_status(q("已添加：" + records_.back().item));
}

void RecycleTab::batch_add() {
  const auto names = win_.pick("批量添加回收装备（多选）");
  if (names.empty()) return;
  for (const auto& n : names) records_.push_back(batch_recycle_record(n));
  redraw();
  win_.set_status(QString("已批量添加 %1 件回收装备").arg(names.size()));
}

// Goes by the last clicked row in remembered_, not by the table's highlight, which a redraw
// clears.
void RecycleTab::update_selected() {
  if (!remembered_ || *remembered_ >= records_.size()) {
    win_.dialogs().warn(this, "提示", "请先在列表中选择要更新的装备");
    return;
  }
  const size_t row = *remembered_;
  // Copied before the record is overwritten, because the status line shows both the old and the
  // new name.
  const std::string old = records_[row].item;
  records_[row] = form();
  redraw();
  select_row(table_, row);
  win_.set_status(q("已更新：" + old + " → " + records_[row].item));
}

// Unlike update_selected(), this takes the row highlighted in the table now, and asks before it
// removes anything.
void RecycleTab::delete_selected() {
  const int row = selected_row(table_);
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的装备");
    return;
  }
  const std::string name = records_[static_cast<size_t>(row)].item;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」？"))) return;
  records_.erase(records_.begin() + row);
  // Later records move up by one. With index 4 remembered and row 2 erased, index 4 would now mean
  // the former row 5, so the index is forgotten and an update needs a new click.
  remembered_.reset();
  redraw();
  win_.set_status(q("已删除：" + name));
}

void RecycleTab::generate() {
  if (records_.empty()) {
    win_.dialogs().warn(this, "提示", "回收装备列表为空，请先添加装备");
    return;
  }
  // Read once, so the check, the output title and the script all use the same NPC name.
  const std::string npc = name_or(npc_, "回收商人");
  // A name with white space or a line break, or an amount the engines cannot
  // hold, would give a broken script: refused with the row named.
  if (std::string why = recycle_records_problem(npc, records_); !why.empty()) {
    win_.dialogs().warn(this, "提示", q(why));
    return;
  }
  win_.output(q("装备回收脚本：" + npc), _gen_recycle_script(npc, records_));
}

// The last argument repeats the one given to name_box() for the same box in the constructor: false
// for item_, true for extra_.
void RecycleTab::set_names(const std::vector<std::string>& names) {
  set_box_names(item_, names, false);
  set_box_names(extra_, names, true);
}

}  // namespace lzk
