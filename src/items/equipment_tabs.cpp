/*
 * Builds three Qt pages for editing recycle, auto-recycle and compose records and generating NPC
 * scripts from them. Each page keeps its records in a vector whose order is also the row order of
 * its table, so a row number serves as an index into both. Edits change the vector first and then
 * redraw the whole table from it. On the recycle and compose pages, a click copies a record into
 * the form and remembers its row, and an update writes the form back there. Generating reads the
 * vector, not the form, and passes the script to the window.
 */
#include "items/equipment_tabs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/widgets/dialogs.h"
#include "base/unicode_text.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "items/equipment_system_win.h"
#include "workbench/dialog_parts.h"

namespace lzk {

using parts::q;

namespace {

std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }
std::string text_of(const QComboBox* c) { return c->currentText().toStdString(); }

// `rows` rows high at least (the table takes the tab's spare height); the
// `stretch` column takes the spare width.
QTreeWidget* make_table(QWidget* parent, const QStringList& heads, const std::vector<int>& widths, int rows,
                        int stretch) {
  // Sets up a read-only, single-selection list. Cells can't be edited in place, because the next
  // redraw would replace such changes with the stored records.
  auto* t = new QTreeWidget(parent);
  t->setColumnCount(static_cast<int>(heads.size()));
  t->setHeaderLabels(heads);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFont(ui_font(9));
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) t->setColumnWidth(i, widths[static_cast<size_t>(i)]);
  t->header()->setDefaultAlignment(Qt::AlignCenter);
  // Without this the last column would take spare width too, alongside the column chosen by
  // stretch.
  t->header()->setStretchLastSection(false);
  t->header()->setSectionResizeMode(stretch, QHeaderView::Stretch);
  // The row height can only be asked of a row that exists, so a temporary one is measured and
  // deleted. The text height plus 4 is the lower limit.
  auto* probe = new QTreeWidgetItem(t, QStringList(QStringLiteral("样")));
  const int row_h = std::max(t->sizeHintForRow(0), t->fontMetrics().height() + 4);
  delete probe;
  // Room for the given number of rows plus the header and the frame at top and bottom. It is a
  // minimum, so the layout may still make the table taller.
  t->setMinimumHeight(row_h * rows + t->header()->sizeHint().height() + 2 * t->frameWidth() + 2);
  return t;
}

void add_row(QTreeWidget* t, const QStringList& cells) {
  // Constructing the item with the tree as parent appends it and gives the tree ownership, so
  // there is no separate add call.
  auto* item = new QTreeWidgetItem(t, cells);
  for (int i = 0; i < cells.size(); ++i) item->setTextAlignment(i, Qt::AlignCenter);
}

// Gives -1 when nothing is selected. Callers must test for that before using the number as an
// index.
int selected_row(const QTreeWidget* t) {
  const auto items = t->selectedItems();
  return items.isEmpty() ? -1 : t->indexOfTopLevelItem(items.first());
}

// A row past the end finds no item and changes nothing. Selecting from code doesn't emit
// itemClicked, so the form isn't filled again.
void select_row(QTreeWidget* t, size_t row) {
  if (auto* item = t->topLevelItem(static_cast<int>(row))) {
    t->setCurrentItem(item);
    item->setSelected(true);
  }
}

// Names outside the list can be typed too. NoInsert keeps such text from being added to the list
// when Enter is pressed.
QComboBox* name_box(QWidget* parent, const std::vector<std::string>& names, bool empty_first, int chars) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setFont(ui_font(9));
  c->setMaxVisibleItems(15);
  if (empty_first) c->addItem(QString());
  for (const auto& n : names) c->addItem(q(n));
  // The first item added to an empty combo box becomes the current one, so index and text are
  // cleared to start blank.
  c->setCurrentIndex(-1);
  c->setEditText(QString());
  // The width is measured with a full-width Chinese character, so chars counts Chinese characters,
  // with 30 pixels added.
  c->setFixedWidth(c->fontMetrics().horizontalAdvance(QString(chars, QChar(0x4E2D))) + 30);
  return c;
}

void set_box_names(QComboBox* c, const std::vector<std::string>& names, bool empty_first) {
  // Clearing and refilling the list would change the text in the box, so it is saved first and put
  // back, even if the new list doesn't contain it.
  const QString keep = c->currentText();
  c->clear();
  if (empty_first) c->addItem(QString());
  for (const auto& n : names) c->addItem(q(n));
  c->setEditText(keep);
}

QLabel* label(QWidget* parent, const QString& text) { return make_label(text, parent, 9, false, q(C_TEXT)); }

QLabel* hint(QWidget* parent, const QString& text) {
  return make_label(text, parent, 9, false, q(ui_colours().muted));
}

HoverButton* btn(QWidget* parent, const QString& text, const std::string& bg, const std::string& hover) {
  return parts::button(parent, text, q(bg), q(hover));
}

QGroupBox* group(QWidget* parent, const QString& title) {
  auto* g = new QGroupBox(title, parent);
  g->setFont(ui_font(9, true));
  return g;
}

// "NPC名称：" with its entry and a hint or widget after it.
QLineEdit* npc_row(QVBoxLayout* root, QWidget* parent, const QString& def, QWidget* after) {
  auto* row = new QHBoxLayout();
  row->addWidget(label(parent, "NPC名称："));
  auto* e = parts::entry(parent, def, 18);
  row->addWidget(e);
  row->addSpacing(10);
  if (after) row->addWidget(after);
  row->addStretch();
  root->addLayout(row);
  return e;
}

// Blanks around the name are removed, and a name of blanks alone gives the default, so the scripts
// aren't made with an empty NPC name.
std::string name_or(const QLineEdit* e, const char* def) {
  std::string s(trim(text_of(e)));
  return s.empty() ? def : s;
}

}  // namespace

// ---------------------------------------------------------------- 装备回收

RecycleTab::RecycleTab(EquipmentSystemWin& win) : QWidget(&win), win_(win), records_(default_recycle_records()) {
  // Builds from top to bottom: NPC name, table, form, buttons. The first redraw comes last because
  // it needs the table.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  npc_ = npc_row(root, this, "回收商人", hint(this, "（点击列表中的装备 → 下方表单自动填充 → 修改后点「更新选中」）"));
  table_ = make_table(this, {"装备名称", "金币", "元宝", "金刚石", "声望", "经验", "额外物品", "数量"},
                      {130, 75, 65, 65, 55, 65, 90, 45}, 7, 0);
  // Listens for clicks rather than selection changes, so redrawing or selecting a row from code
  // leaves the text in the form alone.
  connect(table_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { on_select(table_->indexOfTopLevelItem(item)); });
  root->addWidget(table_, 1);

  auto* box = group(this, "编辑选中装备（或添加新装备）");
  auto* g = new QVBoxLayout(box);
  auto* row1 = new QHBoxLayout();
  row1->addWidget(label(box, "装备名："));
  item_ = name_box(box, win.item_names(), false, 9);
  row1->addWidget(item_);
  // These keys are the ones form() and on_select() pass to field(). A renamed key must change in
  // all three places, since the result of field() is used there without a null check.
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
  // The extra item is optional, so this list starts with an empty entry that can be chosen to
  // clear it.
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

// A linear search over a handful of entries. A key that was never registered gives nullptr.
QLineEdit* RecycleTab::field(const std::string& key) const {
  for (const auto& [k, e] : fields_) {
    if (k == key) return e;
  }
  return nullptr;
}

RecycleRecord RecycleTab::form() const {
  // The texts are passed by position: item, five amounts, extra item, count. They are all strings,
  // so swapping two would still compile and put a value under the wrong currency.
  return read_recycle_form({text_of(item_), text_of(field("gold")), text_of(field("credit")),
                            text_of(field("diamond")), text_of(field("fame")), text_of(field("exp")),
                            text_of(extra_), text_of(field("count"))});
}

// Clearing the table also drops the selection. remembered_ is kept separately, so an update still
// knows its row afterwards.
void RecycleTab::redraw() {
  table_->clear();
  for (const auto& r : records_) {
    add_row(table_, {q(r.item), q(r.gold), q(r.credit), q(r.diamond), q(r.fame), q(r.exp), q(r.extra_item),
                     q(r.extra_count)});
  }
}

void RecycleTab::on_select(int row) {
  // Rejects the -1 that the table returns for an item it doesn't find, as well as rows past the
  // end of the records.
  if (row < 0 || row >= static_cast<int>(records_.size())) return;
  // Stored for update_selected(), which must write to the record now shown in the form.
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
  // Appending leaves earlier rows in place, so remembered_ stays valid: with three records and row
  // 1 remembered, the new one becomes row 3.
  records_.push_back(form());
  redraw();
  win_.set_status(q("已添加：" + records_.back().item));
}

void RecycleTab::batch_add() {
  const auto names = win_.pick("批量添加回收装备（多选）");
  // An empty pick changes neither the list nor the status line.
  if (names.empty()) return;
  for (const auto& n : names) records_.push_back(batch_recycle_record(n));
  redraw();
  win_.set_status(QString("已批量添加 %1 件回收装备").arg(names.size()));
}

void RecycleTab::update_selected() {
  // Uses the remembered row instead of the table's selection, which a redraw after an addition has
  // cleared while the form still shows that record. The range test keeps an outdated index away
  // from the vector.
  if (!remembered_ || *remembered_ >= records_.size()) {
    win_.dialogs().warn(this, "提示", "请先在列表中选择要更新的装备");
    return;
  }
  const size_t row = *remembered_;
  // Copied before the record is overwritten, because the status line names both the old and the
  // new item.
  const std::string old = records_[row].item;
  records_[row] = form();
  redraw();
  // The redraw dropped the selection, so it is restored for another edit or a deletion.
  select_row(table_, row);
  win_.set_status(q("已更新：" + old + " → " + records_[row].item));
}

void RecycleTab::delete_selected() {
  // Deletion goes by the row highlighted in the table, not the remembered one. The index fits
  // records_ because redraw() adds rows in the same order.
  const int row = selected_row(table_);
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的装备");
    return;
  }
  const std::string name = records_[static_cast<size_t>(row)].item;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」？"))) return;
  records_.erase(records_.begin() + row);
  // Later records move up by one. After deleting row 1 of four, a remembered 2 would point to the
  // former row 3, and an update would overwrite the wrong record.
  remembered_.reset();
  redraw();
  win_.set_status(q("已删除：" + name));
}

void RecycleTab::generate() {
  // Form changes not yet stored with an add or update don't reach the script. The record order
  // sets its labels: the first row becomes @rec_1.
  if (records_.empty()) {
    win_.dialogs().warn(this, "提示", "回收装备列表为空，请先添加装备");
    return;
  }
  const std::string npc = name_or(npc_, "回收商人");
  win_.output(q("装备回收脚本：" + npc), _gen_recycle_script(npc, records_));
}

// Refreshes both lists while the text in the boxes stays, so an edit in progress isn't lost.
void RecycleTab::set_names(const std::vector<std::string>& names) {
  set_box_names(item_, names, false);
  set_box_names(extra_, names, true);
}

// ---------------------------------------------------------------- 自动回收

AutoRecycleTab::AutoRecycleTab(EquipmentSystemWin& win) : QWidget(&win), win_(win), records_(default_auto_records()) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  // Created before the name row because npc_row places it there, to the right of the entry.
  enabled_ = new QCheckBox("启用自动回收", this);
  enabled_->setChecked(true);
  enabled_->setFont(ui_font(9));
  enabled_->setStyleSheet(QString("QCheckBox { color: %1; }").arg(q(C_TEXT)));
  npc_ = npc_row(root, this, "自动回收使者", enabled_);

  auto* filter = group(this, "自动回收筛选条件");
  auto* fl = new QHBoxLayout(filter);
  fl->addWidget(label(filter, "最低品质："));
  // The quality and reward buttons share one parent, where radio buttons exclude each other by
  // default. Separate groups allow one choice of each.
  quality_ = new QButtonGroup(this);
  for (size_t i = 0; i < QUALITY_NAMES.size(); ++i) {
    auto* r = new QRadioButton(q(std::string(QUALITY_NAMES[i])), filter);
    r->setFont(ui_font(9));
    r->setChecked(QUALITY_NAMES[i] == "稀有");
    // The button id is the index into QUALITY_NAMES. quality() and set_quality() depend on that.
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
    // The label is for display, while the script generator expects the code, so each button
    // carries its own: 元宝 has CREDITPOINT.
    r->setProperty("code", QString(code));
    r->setChecked(id == 0);
    reward_->addButton(r, id++);
    fl->addWidget(r);
  }
  fl->addStretch();
  root->addWidget(filter);

  auto* list = group(this, "自动回收装备列表（勾选=自动回收，可添加/删除/编辑奖励）");
  auto* ll = new QVBoxLayout(list);
  // No click handler is connected, as this page has no form to fill. Rows serve only to choose
  // what to delete.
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
  redraw();
}

std::string AutoRecycleTab::quality() const {
  const int id = quality_->checkedId();
  // checkedId() is -1 when no button is checked. Index 2 is then used, which is 稀有, the same
  // choice the page starts with.
  return std::string(QUALITY_NAMES[static_cast<size_t>(id < 0 ? 2 : id)]);
}

std::string AutoRecycleTab::reward() const {
  auto* b = reward_->checkedButton();
  // With no button checked the result is GOLD, matching the first reward button.
  return b ? b->property("code").toString().toStdString() : "GOLD";
}

// A name not in QUALITY_NAMES matches nothing and leaves the choice as it was. Checking one button
// unchecks the others in its group.
void AutoRecycleTab::set_quality(const std::string& name) {
  for (size_t i = 0; i < QUALITY_NAMES.size(); ++i) {
    if (QUALITY_NAMES[i] == name) quality_->button(static_cast<int>(i))->setChecked(true);
  }
}

void AutoRecycleTab::set_reward(const std::string& code) {
  // Compares the stored code, not the label. An unknown code leaves the choice unchanged.
  for (auto* b : reward_->buttons()) {
    if (b->property("code").toString().toStdString() == code) b->setChecked(true);
  }
}

void AutoRecycleTab::redraw() {
  table_->clear();
  for (const auto& r : records_) {
    // The extra item and its count have no column here, although the generated script pays them
    // out when they are set.
    add_row(table_, {r.auto_flag == "1" ? "✓ 是" : "  否", q(r.item), q(r.gold), q(r.credit), q(r.diamond),
                     q(r.fame), q(r.exp)});
  }
}

void AutoRecycleTab::add_item() {
  std::optional<QString> name = win_.dialogs().ask_text(this, "添加自动回收装备", "请输入装备名称：");
  // Tests for no answer first, since reading an empty optional is undefined, and then for an empty
  // answer. Either way the list stays as it was.
  if (!name || name->isEmpty()) return;
  records_.push_back(new_auto_record(name->toStdString()));
  redraw();
  win_.set_status("已添加自动回收装备：" + *name);
}

void AutoRecycleTab::delete_selected() {
  const int row = selected_row(table_);
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的装备");
    return;
  }
  const std::string name = records_[static_cast<size_t>(row)].item;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」？"))) return;
  // The name was copied above because the record is gone by the time the status line uses it. No
  // remembered row needs resetting on this page.
  records_.erase(records_.begin() + row);
  redraw();
  win_.set_status(q("已删除：" + name));
}

void AutoRecycleTab::select_all() {
  // The script generator takes just the records with flag "1", so this puts the whole list into
  // the script.
  for (auto& r : records_) r.auto_flag = "1";
  redraw();
  win_.set_status("已全选自动回收");
}

void AutoRecycleTab::select_none() {
  // The records stay in the list with their rewards and are only left out of the script. If all
  // are off, the script reports 0件 and its recycle section takes nothing.
  for (auto& r : records_) r.auto_flag = "0";
  redraw();
  win_.set_status("已全不选");
}

void AutoRecycleTab::generate() {
  // An empty list needs no warning here: the generator then leaves out the item list and still
  // writes the on, off and quality pages.
  const std::string npc = name_or(npc_, "自动回收使者");
  win_.output(q("自动回收脚本：" + npc), _gen_auto_script(npc, quality(), reward(), enabled_->isChecked(), records_));
}

// ---------------------------------------------------------------- 装备合成

ComposeTab::ComposeTab(EquipmentSystemWin& win)
    : QWidget(&win), win_(win), recipes_(default_compose_recipes()), names_(win.item_names()) {
  // names_ is kept as a member, unlike on the recycle page, because material rows created later
  // need the list too.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 10);
  root->setSpacing(8);
  npc_ = npc_row(root, this, "合成大师", hint(this, "（点击列表中的配方 → 下方可编辑 → 材料可添加多行）"));
  table_ = make_table(this, {"目标装备", "所需材料", "金币", "元宝", "金刚石", "成功率", "等级", "职业"},
                      {110, 170, 65, 55, 55, 55, 50, 50}, 5, 1);
  connect(table_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { on_select(table_->indexOfTopLevelItem(item)); });
  root->addWidget(table_, 1);

  auto* box = group(this, "编辑选中配方（或添加新配方）");
  auto* g = new QVBoxLayout(box);
  auto* row1 = new QHBoxLayout();
  row1->addWidget(label(box, "目标装备："));
  target_ = name_box(box, names_, false, 9);
  row1->addWidget(target_);
  // As on the recycle page, these keys and "rate" and "level" below must match those used by
  // form() and show_recipe().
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
  // Created without a parent, as setWidget() below hands it to the scroll area, which then owns
  // it.
  auto* rows_widget = new QWidget();
  rows_box_ = new QVBoxLayout(rows_widget);
  rows_box_->setContentsMargins(0, 0, 0, 0);
  rows_box_->setSpacing(3);
  // This stretch stays the last entry and pushes the rows to the top. add_material_row() counts on
  // it being there.
  rows_box_->addStretch();
  auto* scroll = new QScrollArea(box);
  scroll->setWidget(rows_widget);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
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

  // Needs rows_box_ with its stretch in place, so it comes after the layout is built. The form
  // starts with two material rows.
  add_material_row();
  add_material_row();
  redraw();
}

QLineEdit* ComposeTab::field(const std::string& key) const {
  for (const auto& [k, e] : fields_) {
    if (k == key) return e;
  }
  return nullptr;
}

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
  // Inserts just before the closing stretch: with two rows the layout holds three entries, and the
  // new row goes in at index 2. The layout also gives the row widget its parent.
  rows_box_->insertWidget(rows_box_->count() - 1, w);
  rows_.push_back({name, count});
}

void ComposeTab::remove_last_row() {
  // At least one row always remains, so the form keeps a place to enter a material.
  if (rows_.size() <= 1) return;
  // rows_ stores just the name box and the count entry. The widget holding both is the parent of
  // the box, and deleting it deletes them too.
  QWidget* w = rows_.back().first->parentWidget();
  // Taken out of rows_ before the widget is deleted, so form() can't reach entries that no longer
  // exist.
  rows_.pop_back();
  rows_box_->removeWidget(w);
  w->deleteLater();
}

ComposeRecipe ComposeTab::form() const {
  ComposeFormText f;
  f.target = text_of(target_);
  // Rows are passed on in screen order and as typed, blank ones included. read_compose_form()
  // makes the recipe out of them.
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
  // Cuts the rows down to one and then grows them to the number needed. For three materials, one
  // row stays, two are added and all three are filled below.
  while (rows_.size() > 1) {
    QWidget* w = rows_.back().first->parentWidget();
    rows_.pop_back();
    rows_box_->removeWidget(w);
    w->deleteLater();
  }
  // A recipe without materials still gets one row, shown with a blank name and count "1".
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
  // A job missing from the list gives -1, and the first entry is shown instead. form() would then
  // read that entry, so an update stores it in place of the old job.
  job_->setCurrentIndex(job < 0 ? 0 : job);
  extras_->setText(q(extras_text(r.extras)));
}

void ComposeTab::redraw() {
  table_->clear();
  for (const auto& r : recipes_) {
    // The percent sign is added for display alone. The record keeps the bare number, which the
    // form and the script generator use.
    add_row(table_, {q(r.target), q(materials_text(r.materials)), q(r.gold), q(r.credit), q(r.diamond),
                     q(r.rate + "%"), q(r.level), q(r.job)});
  }
}

void ComposeTab::on_select(int row) {
  if (row < 0 || row >= static_cast<int>(recipes_.size())) return;
  // Set before the form is filled, so the remembered row and the recipe on screen belong together.
  remembered_ = static_cast<size_t>(row);
  show_recipe(recipes_[static_cast<size_t>(row)]);
  win_.set_status(q("已选中配方：" + recipes_[static_cast<size_t>(row)].target + "（修改后点「更新选中」）"));
}

void ComposeTab::add_new() {
  ComposeRecipe r = form();
  // Looks at the recipe as read, not at the number of rows, which is never below one.
  if (r.materials.empty()) {
    win_.dialogs().warn(this, "提示", "请至少添加一种材料");
    return;
  }
  recipes_.push_back(std::move(r));
  redraw();
  // r has been moved from by now, so the name is read from the stored recipe.
  win_.set_status(q("已添加配方：" + recipes_.back().target));
}

void ComposeTab::batch_add() {
  const auto names = win_.pick("批量添加合成配方（多选目标装备）");
  if (names.empty()) return;
  // New recipes go to the end, so the row remembered for an update keeps its meaning.
  for (const auto& n : names) recipes_.push_back(batch_compose_recipe(n));
  redraw();
  win_.set_status(QString("已批量添加 %1 个合成配方（材料默认黑铁矿x1，可逐个修改）").arg(names.size()));
}

void ComposeTab::update_selected() {
  // Covers both cases: no recipe clicked yet, and an index past the end of the list.
  if (!remembered_ || *remembered_ >= recipes_.size()) {
    win_.dialogs().warn(this, "提示", "请先在列表中选择要更新的配方");
    return;
  }
  const size_t row = *remembered_;
  const std::string old = recipes_[row].target;
  recipes_[row] = form();
  redraw();
  // Highlights the row again after the redraw without refilling the form, which already holds
  // these values.
  select_row(table_, row);
  win_.set_status(q("已更新配方：" + old + " → " + recipes_[row].target));
}

void ComposeTab::delete_selected() {
  const int row = selected_row(table_);
  if (row < 0) {
    win_.dialogs().warn(this, "提示", "请先选择要删除的配方");
    return;
  }
  const std::string name = recipes_[static_cast<size_t>(row)].target;
  if (!win_.dialogs().ask(this, "确认", q("确定删除「" + name + "」配方？"))) return;
  recipes_.erase(recipes_.begin() + row);
  // The recipes behind the deleted one change their index, so the next update requires a new
  // click.
  remembered_.reset();
  redraw();
  win_.set_status(q("已删除配方：" + name));
}

void ComposeTab::generate() {
  // Uses the stored recipes in table order: the first row becomes the section @comp_1, and the
  // menu links to it by that number.
  if (recipes_.empty()) {
    win_.dialogs().warn(this, "提示", "合成配方列表为空，请先添加配方");
    return;
  }
  const std::string npc = name_or(npc_, "合成大师");
  win_.output(q("装备合成脚本：" + npc), _gen_compose_script(npc, recipes_));
}

void ComposeTab::set_names(const std::vector<std::string>& names) {
  // Rows already shown keep their lists; rows added from now on offer these.
  names_ = names;
  // The text already in the target box is kept while its list is replaced.
  set_box_names(target_, names, false);
}

}  // namespace lzk
