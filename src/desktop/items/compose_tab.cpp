/*
 * Edits a list of compose recipes held in memory and turns it into an NPC script. The recipe
 * vector is the source: the table is rebuilt from it after each change, so table row n shows
 * recipe n. Clicking a row stores its index and copies the recipe into the form, and the form is
 * read back only when the user adds or updates. Updating works on the stored index, deleting on
 * the table's own selection. The owning window supplies the dialogs, the status line, the item
 * picker and the place the script goes.
 */
#include "desktop/items/compose_tab.h"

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

// ---------------------------------------------------------------- 装备合成

ComposeTab::ComposeTab(EquipmentSystemWin& win)
    : QWidget(&win), win_(win), recipes_(default_compose_recipes()), names_(win.item_names()) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  npc_ = npc_row(root, this, "合成大师", hint(this, "（点击列表中的配方 → 下方可编辑 → 材料可添加多行）"));
  table_ = make_table(this, {"目标装备", "所需材料", "金币", "元宝", "金刚石", "成功率", "等级", "职业"},
                      {110, 170, 65, 55, 55, 55, 50, 50}, 5, 1);
  // Fires on a mouse click, not when code moves the selection, so select_row() after an update
  // does not refill the form.
  connect(table_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { on_select(table_->indexOfTopLevelItem(item)); });
  root->addWidget(table_, 1);

  auto* box = group(this, "编辑选中配方（或添加新配方）");
  auto* g = new QVBoxLayout(box);
  auto* row1 = new QHBoxLayout();
  row1->addWidget(label(box, "目标装备："));
  target_ = name_box(box, names_, false, 9);
  row1->addWidget(target_);
  // These keys, with "rate" and "level" below, are what field() searches for. form() and
  // show_recipe() use the result without a null check, so a key renamed here must be renamed there
  // too.
  const std::pair<const char*, const char*> costs[] = {{"gold", "金币："}, {"credit", "元宝："}, {"diamond", "金刚石："}};
  for (const auto& [key, text] : costs) {
    row1->addSpacing(8);
    row1->addWidget(label(box, text));
    auto* e = parts::entry(box, "", 8);
    row1->addWidget(e);
    fields_.push_back({key, e});
  }
  row1->addStretch();
  g->addLayout(row1);
  auto* row2 = new QHBoxLayout();
  row2->addWidget(label(box, "成功率(%)："));
  auto* rate = parts::entry(box, "80", 5);
  row2->addWidget(rate);
  fields_.push_back({"rate", rate});
  row2->addSpacing(8);
  row2->addWidget(label(box, "等级限制(0=无)："));
  auto* level = parts::entry(box, "0", 5);
  row2->addWidget(level);
  fields_.push_back({"level", level});
  row2->addSpacing(8);
  row2->addWidget(label(box, "职业限制："));
  job_ = new QComboBox(box);
  job_->setFont(ui_font(9));
  for (auto j : COMPOSE_JOBS) job_->addItem(q(std::string(j)));
  row2->addWidget(job_);
  row2->addSpacing(8);
  row2->addWidget(label(box, "额外奖励："));
  extras_ = parts::entry(box, "", 18);
  extras_->setPlaceholderText("如 声望令x10,祝福油");
  row2->addWidget(extras_);
  row2->addStretch();
  g->addLayout(row2);

  auto* row3 = new QHBoxLayout();
  row3->addWidget(label(box, "所需材料："), 0, Qt::AlignTop);
  auto* rows_widget = new QWidget();
  rows_box_ = new QVBoxLayout(rows_widget);
  rows_box_->setContentsMargins(0, 0, 0, 0);
  rows_box_->setSpacing(3);
  // The stretch stays the last item of this layout; rows go in front of it and so remain packed at
  // the top.
  rows_box_->addStretch();
  auto* scroll = new QScrollArea(box);
  scroll->setWidget(rows_widget);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The fixed height makes further material rows scroll instead of pushing the table above
  // smaller.
  scroll->setFixedHeight(84);
  scroll->setFixedWidth(320);
  scroll->setStyleSheet("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }");
  row3->addWidget(scroll);
  auto* row_buttons = new QVBoxLayout();
  auto* more = btn(box, "+ 添加材料", C_SUCCESS, C_SUCCESS_H);
  connect(more, &QPushButton::clicked, this, &ComposeTab::add_material_row);
  auto* less = btn(box, "- 删除末行", C_DANGER, C_DANGER_H);
  connect(less, &QPushButton::clicked, this, &ComposeTab::remove_last_row);
  row_buttons->addWidget(more);
  row_buttons->addWidget(less);
  row_buttons->addStretch();
  row3->addLayout(row_buttons);
  row3->addStretch();
  g->addLayout(row3);

  auto* buttons = new QHBoxLayout();
  // The captures by reference are fine because the lambda runs only inside this constructor;
  // connect() keeps its own copy of the member pointer.
  auto add_btn = [&](const QString& text, const std::string& bg, const std::string& hover, void (ComposeTab::*a)()) {
    auto* b = btn(box, text, bg, hover);
    connect(b, &QPushButton::clicked, this, a);
    buttons->addWidget(b);
  };
  add_btn("添加新配方", C_SUCCESS, C_SUCCESS_H, &ComposeTab::add_new);
  add_btn("批量添加(多选)", C_PURPLE, C_PURPLE_H, &ComposeTab::batch_add);
  add_btn("更新选中", C_INFO, C_INFO_H, &ComposeTab::update_selected);
  add_btn("删除选中", C_DANGER, C_DANGER_H, &ComposeTab::delete_selected);
  buttons->addStretch();
  g->addLayout(buttons);
  root->addWidget(box);
  auto* gen = btn(this, "一键生成装备合成NPC脚本（完整版）", C_ACCENT, C_ACCENT_H);
  connect(gen, &QPushButton::clicked, this, &ComposeTab::generate);
  root->addWidget(gen);

  // Needs rows_box_ with its stretch, and names_, to be in place already.
  add_material_row();
  add_material_row();
  redraw();
}

// Linear search over a handful of entries; an unknown key gives null.
QLineEdit* ComposeTab::field(const std::string& key) const {
  for (const auto& [k, e] : fields_) {
    if (k == key) return e;
  }
  return nullptr;
}

// The row widget starts without a parent and gets one when it enters the layout. Name box and
// count entry are its children, which is how the removal code finds the row again from the name
// box and why deleting it frees both.
void ComposeTab::add_material_row() {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  auto* name = name_box(w, names_, false, 9);
  auto* count = parts::entry(w, "1", 5);
  l->addWidget(name);
  l->addWidget(label(w, "x"));
  l->addWidget(count);
  l->addStretch();
  // Inserts just before the trailing stretch: with two rows the layout counts 3 items, so the new
  // row goes in at index 2.
  rows_box_->insertWidget(rows_box_->count() - 1, w);
  rows_.push_back({name, count});
}

void ComposeTab::remove_last_row() {
  // One row always stays, so the form keeps a place to type a material.
  if (rows_.size() <= 1) return;
  QWidget* w = rows_.back().first->parentWidget();
  // The pointers leave rows_ before the widget is deleted, so form() can no longer reach them;
  // deleteLater() puts the deletion off until control is back in the event loop.
  rows_.pop_back();
  rows_box_->removeWidget(w);
  w->deleteLater();
}

// Hands over the raw text of every row and field, blank ones included. Turning it into a recipe is
// left to read_compose_form(), and nothing in the tab changes.
ComposeRecipe ComposeTab::form() const {
  ComposeFormText f;
  f.target = text_of(target_);
  for (const auto& [name, count] : rows_) f.materials.push_back({text_of(name), text_of(count)});
  f.gold = text_of(field("gold"));
  f.credit = text_of(field("credit"));
  f.diamond = text_of(field("diamond"));
  f.rate = text_of(field("rate"));
  f.level = text_of(field("level"));
  f.job = text_of(job_);
  f.extras = text_of(extras_);
  return read_compose_form(f);
}

void ComposeTab::show_recipe(const ComposeRecipe& r) {
  target_->setEditText(q(r.target));
  // Shrinks to one row first, then grows to the number needed. Coming from five rows to a recipe
  // with three materials, four rows go and two new ones are added.
  while (rows_.size() > 1) {
    QWidget* w = rows_.back().first->parentWidget();
    rows_.pop_back();
    rows_box_->removeWidget(w);
    w->deleteLater();
  }
  // A recipe without materials still gets one row, which the loop below fills with an empty name
  // and the count 1.
  const size_t wanted = std::max<size_t>(1, r.materials.size());
  while (rows_.size() < wanted) add_material_row();
  for (size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].first->setEditText(i < r.materials.size() ? q(r.materials[i].item) : QString());
    rows_[i].second->setText(i < r.materials.size() ? q(r.materials[i].count) : QString("1"));
  }
  field("gold")->setText(q(r.gold));
  field("credit")->setText(q(r.credit));
  field("diamond")->setText(q(r.diamond));
  field("rate")->setText(q(r.rate));
  field("level")->setText(q(r.level));
  const int job = job_->findText(q(r.job));
  // findText() gives -1 for a job the list does not offer; the first entry is shown then.
  job_->setCurrentIndex(job < 0 ? 0 : job);
  extras_->setText(q(extras_text(r.extras)));
}

// Clearing the table also drops its selection, so a caller that wants a row to stay selected has
// to select it again. Rows are added in vector order, which keeps table and recipe indexes equal.
void ComposeTab::redraw() {
  table_->clear();
  for (const auto& r : recipes_) {
    add_row(table_, {q(r.target), q(materials_text(r.materials)), q(r.gold), q(r.credit), q(r.diamond),
                     q(r.rate + "%"), q(r.level), q(r.job)});
  }
}

void ComposeTab::on_select(int row) {
  // Also catches the -1 that indexOfTopLevelItem() gives for an item that is not a top-level row.
  if (row < 0 || row >= static_cast<int>(recipes_.size())) return;
  remembered_ = static_cast<size_t>(row);
  show_recipe(recipes_[static_cast<size_t>(row)]);
  win_.set_status(q("已选中配方：" + recipes_[static_cast<size_t>(row)].target + "（修改后点「更新选中」）"));
}

void ComposeTab::add_new() {
  ComposeRecipe r = form();
  if (r.materials.empty()) {
    win_.dialogs().warn(this, "提示", "请至少添加一种材料");
    return;
  }
  recipes_.push_back(std::move(r));
  redraw();
  // The name is read from the list because r has been moved from. A remembered index stays valid,
  // as the new recipe goes to the end.
  win_.set_status(q("已添加配方：" + recipes_.back().target));
}

void ComposeTab::batch_add() {
  const auto names = win_.pick("批量添加合成配方（多选目标装备）");
  if (names.empty()) return;
  for (const auto& n : names) recipes_.push_back(batch_compose_recipe(n));
  redraw();
  win_.set_status(QString("已批量添加 %1 个合成配方（材料默认黑铁矿x1，可逐个修改）").arg(names.size()));
}

void ComposeTab::update_selected() {
  // The first test guards the dereference in the second, which keeps the index inside the list.
  if (!remembered_ || *remembered_ >= recipes_.size()) {
    win_.dialogs().warn(this, "提示", "请先在列表中选择要更新的配方");
    return;
  }
  const size_t row = *remembered_;
  // Copied before the recipe is overwritten, since the status line names both the old and the new
  // target.
  const std::string old = recipes_[row].target;
  recipes_[row] = form();
  redraw();
  // redraw() has just dropped the selection; restoring it lets a delete follow straight on the
  // same recipe.
  select_row(table_, row);
  win_.set_status(q("已更新配方：" + old + " → " + recipes_[row].target));
}

void ComposeTab::delete_selected() {
  const int row = selected_row(table_);
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的配方");
    return;
  }
  // A copy, because the status line still needs the name after the recipe is erased.
  const std::string name = recipes_[static_cast<size_t>(row)].target;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」配方？"))) return;
  recipes_.erase(recipes_.begin() + row);
  // Later recipes move up by one: after deleting row 1, the former row 2 is row 1. A kept index
  // could make the next update overwrite a different recipe.
  remembered_.reset();
  redraw();
  win_.set_status(q("已删除配方：" + name));
}

void ComposeTab::generate() {
  if (recipes_.empty()) {
    win_.dialogs().warn(this, "提示", "合成配方列表为空，请先添加配方");
    return;
  }
  const std::string npc = name_or(npc_, "合成大师");
  // A non-empty answer is the reason the list cannot be turned into a script; it is shown as it is
  // and nothing is generated.
  if (std::string why = compose_recipes_problem(npc, recipes_); !why.empty()) {
    win_.dialogs().warn(this, "提示", q(why));
    return;
  }
  win_.output(q("装备合成脚本：" + npc), _gen_compose_script(npc, recipes_));
}

void ComposeTab::set_names(const std::vector<std::string>& names) {
  // Rows already shown keep their lists; rows added from now on offer these.
  names_ = names;
  // Swaps the choices but keeps the text now in the target box.
  set_box_names(target_, names, false);
}

}  // namespace lzk
