/*
 * Builds the tab where the operator edits the auto-recycle list and its filters, and turns them
 * into an NPC script. records_ holds the data and the table only displays it: each edit changes
 * records_ and then calls redraw(), so a table row number is also an index into records_.
 * generate() checks the records before the script goes to win_, which also supplies the dialogs
 * and the status line.
 */
#include "desktop/items/auto_recycle_tab.h"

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

// ---------------------------------------------------------------- 自动回收

AutoRecycleTab::AutoRecycleTab(EquipmentSystemWin& win) : QWidget(&win), win_(win), records_(default_auto_records()) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  enabled_ = new QCheckBox("启用自动回收", this);
  enabled_->setChecked(true);
  enabled_->setFont(ui_font(9));
  enabled_->setStyleSheet(QString("QCheckBox { color: %1; }").arg(q(C_TEXT)));
  npc_ = npc_row(root, this, "自动回收使者", enabled_);

  auto* filter = group(this, "自动回收筛选条件");
  auto* fl = new QHBoxLayout(filter);
  fl->addWidget(label(filter, "最低品质："));
  // Quality and reward buttons share one parent box, so each set needs its own group; otherwise
  // choosing a reward would clear the quality.
  quality_ = new QButtonGroup(this);
  for (size_t i = 0; i < QUALITY_NAMES.size(); ++i) {
    auto* r = new QRadioButton(q(std::string(QUALITY_NAMES[i])), filter);
    r->setFont(ui_font(9));
    r->setChecked(QUALITY_NAMES[i] == "稀有");
    // The id is the index into QUALITY_NAMES; quality() and set_quality() depend on that.
    quality_->addButton(r, static_cast<int>(i));
    fl->addWidget(r);
  }
  fl->addWidget(label(filter, "  奖励类型："));
  reward_ = new QButtonGroup(this);
  const std::pair<const char*, const char*> rewards[] = {{"金币", "GOLD"}, {"元宝", "CREDITPOINT"}, {"金刚石", "DIAMOND"}};
  int id = 0;
  for (const auto& [text, code] : rewards) {
    auto* r = new QRadioButton(text, filter);
    r->setFont(ui_font(9));
    // The button shows the Chinese name, while reward() and set_reward() work with this code: "元宝"
    // stands for CREDITPOINT.
    r->setProperty("code", QString(code));
    // Only the first entry, id 0, starts checked, so 金币 with the code GOLD is the default.
    r->setChecked(id == 0);
    reward_->addButton(r, id++);
    fl->addWidget(r);
  }
  fl->addStretch();
  root->addWidget(filter);

  auto* list = group(this, "自动回收装备列表（勾选=自动回收，可添加/删除/编辑奖励）");
  auto* ll = new QVBoxLayout(list);
  table_ = make_table(list, {"自动回收", "装备名称", "金币", "元宝", "金刚石", "声望", "经验"},
                      {60, 130, 75, 65, 65, 55, 65}, 6, 1);
  ll->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout();
  auto add_btn = [&](const QString& text, const std::string& bg, const std::string& hover,
                     void (AutoRecycleTab::*a)()) {
    auto* b = btn(list, text, bg, hover);
    connect(b, &QPushButton::clicked, this, a);
    buttons->addWidget(b);
  };
  add_btn("添加装备", C_SUCCESS, C_SUCCESS_H, &AutoRecycleTab::add_item);
  add_btn("删除选中", C_DANGER, C_DANGER_H, &AutoRecycleTab::delete_selected);
  add_btn("全选自动回收", C_INFO, C_INFO_H, &AutoRecycleTab::select_all);
  add_btn("全不选", C_PURPLE, C_PURPLE_H, &AutoRecycleTab::select_none);
  buttons->addStretch();
  ll->addLayout(buttons);
  root->addWidget(list, 1);

  auto* help = group(this, "自动回收说明");
  auto* hl = new QVBoxLayout(help);
  hl->setSpacing(2);
  for (const char* line : {"· 玩家在NPC处开启自动回收后，背包中符合条件的装备会被自动回收",
                           "· 最低品质筛选：只有达到指定品质及以上的装备才会被自动回收（普通<优秀<稀有<史诗<传说<神话<神器）",
                           "· 每件装备可单独配置回收奖励（金币/元宝/金刚石/声望/经验）",
                           "· 勾选「自动回收」列的装备才会被自动回收，未勾选的需要手动回收",
                           "· 生成脚本包含：开启/关闭自动回收、修改品质、立即回收、回收记录查询"}) {
    hl->addWidget(make_label(line, help, 9, false, text_on(C_TEXT2, C_BG)));
  }
  root->addWidget(help);
  auto* gen = btn(this, "一键生成自动回收脚本", C_ACCENT, C_ACCENT_H);
  connect(gen, &QPushButton::clicked, this, &AutoRecycleTab::generate);
  root->addWidget(gen);
  // Has to come after table_ is created; it shows the default records loaded in the initializer
  // list.
  redraw();
}

std::string AutoRecycleTab::quality() const {
  // checkedId() is -1 when no button is checked. Index 2 then stands in, since -1 cast to size_t
  // would run far past the array.
  const int id = quality_->checkedId();
  return std::string(QUALITY_NAMES[static_cast<size_t>(id < 0 ? 2 : id)]);
}

std::string AutoRecycleTab::reward() const {
  auto* b = reward_->checkedButton();
  return b ? b->property("code").toString().toStdString() : "GOLD";
}

// A name not found in QUALITY_NAMES changes nothing. Checking the matching button releases the
// previous one, as the group is exclusive.
void AutoRecycleTab::set_quality(const std::string& name) {
  for (size_t i = 0; i < QUALITY_NAMES.size(); ++i) {
    if (QUALITY_NAMES[i] == name) quality_->button(static_cast<int>(i))->setChecked(true);
  }
}

void AutoRecycleTab::set_reward(const std::string& code) {
  for (auto* b : reward_->buttons()) {
    if (b->property("code").toString().toStdString() == code) b->setChecked(true);
  }
}

// Rebuilds all rows in records_ order, which also drops the selection. Only an auto_flag of
// exactly "1" shows as ticked; any other text shows as 否.
void AutoRecycleTab::redraw() {
  table_->clear();
  for (const auto& r : records_) {
    add_row(table_, {r.auto_flag == "1" ? "✓ 是" : "  否", q(r.item), q(r.gold), q(r.credit), q(r.diamond),
                     q(r.fame), q(r.exp)});
  }
}

void AutoRecycleTab::add_item() {
  std::optional<QString> name = win_.dialogs().ask_text(this, "添加自动回收装备", "请输入装备名称：");
  // Covers both a cancelled dialog (no value) and an empty name. Spaces are not trimmed, and a
  // name already in the list is added again.
  if (!name || name->isEmpty()) return;
  records_.push_back(new_auto_record(name->toStdString()));
  redraw();
  win_.set_status("已添加自动回收装备：" + *name);
}

void AutoRecycleTab::delete_selected() {
  const int row = selected_row(table_);
  // A negative row means nothing is selected. The check must come before the row is used as an
  // index.
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的装备");
    return;
  }
  // Copied, not referenced, because the status text still needs the name after the record is
  // erased.
  const std::string name = records_[static_cast<size_t>(row)].item;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」？"))) return;
  records_.erase(records_.begin() + row);
  redraw();
  win_.set_status(q("已删除：" + name));
}

void AutoRecycleTab::select_all() {
  // Changes the flag only, so the rewards set for each item stay as they are.
  for (auto& r : records_) r.auto_flag = "1";
  redraw();
  win_.set_status("已全选自动回收");
}

void AutoRecycleTab::select_none() {
  for (auto& r : records_) r.auto_flag = "0";
  redraw();
  win_.set_status("已全不选");
}

void AutoRecycleTab::generate() {
  const std::string npc = name_or(npc_, "自动回收使者");
  // The check takes plain RecycleRecord rows, so the list is copied into that type; the script
  // itself is made from records_.
  const std::vector<RecycleRecord> rows(records_.begin(), records_.end());
  // A non-empty text is the reason to stop: it is shown and no script is produced.
  if (std::string why = recycle_records_problem(npc, rows); !why.empty()) {
    win_.dialogs().warn(this, "提示", q(why));
    return;
  }
  win_.output(q("自动回收脚本：" + npc), _gen_auto_script(npc, quality(), reward(), enabled_->isChecked(), records_));
}

}  // namespace lzk
