// The equipment window, the item database window and the multi-select picker
// driven like an operator, and their pictures in both themes.
#include <gtest/gtest.h>

#include "items/equipment_request.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "ui/window_util.h"
#include "base/text_codec.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "desktop/items/equipment_system_win.h"
#include "desktop/items/equipment_tabs.h"
#include "desktop/items/item_db_win.h"
#include "desktop/items/multi_select_dialog.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Answers the picker that the next action waits for, once it is up.
void when_picker_opens(const std::function<void(MultiSelectDialog*)>& answer) {
  // The picker holds up the action that opens it until it is answered, so the answer has to be
  // queued beforehand. The timer fires once the picker's event loop runs. The lambda keeps its own
  // copy of the callback, because the caller's temporary is gone by then.
  QTimer::singleShot(0, [answer] {
    auto* d = qobject_cast<MultiSelectDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    answer(d);
  });
}

// Each test gets its own window, an empty home folder and scripted dialogs, so records and files
// from one test do not reach the next. The window works on dlg_ itself: answers queued after it
// was built are still used.
class EquipmentTest : public testing::Test {
 protected:
  void SetUp() override {
    // The home folder must be set before the window is built, since the item library is read from
    // and saved to it.
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    win_ = new EquipmentSystemWin(nullptr, dlg_, "tester");
    win_->show();
  }
  void TearDown() override {
    // A QPointer turns null when its window is destroyed, so a test may leave the window closed
    // and gone. Events still pending then run while home_ and dlg_ exist.
    if (win_) win_->close();
    QApplication::processEvents();
    unsetenv("LANZHOU_HOME");
  }
  TempDir home_;
  test::ScriptedDialogs dlg_;
  QPointer<EquipmentSystemWin> win_;
};

TEST_F(EquipmentTest, TheUntouchedRecycleFormAddsANewItemOfZeros) {
  RecycleTab* t = win_->recycle_tab();
  ASSERT_EQ(t->records(), default_recycle_records());
  EXPECT_EQ(t->table()->topLevelItemCount(), 6);
  // add_new reads the blank form, so the new record has the same values that read_recycle_form
  // gives for empty fields.
  t->add_new();
  EXPECT_EQ(t->records().back(), (RecycleRecord{"新装备", "0", "0", "0", "0", "0", "", "0"}));
  EXPECT_EQ(t->table()->topLevelItemCount(), 7);
  EXPECT_EQ(win_->status_label()->text(), "已添加：新装备");
}

TEST_F(EquipmentTest, UpdateAndDeleteWorkOnTheRememberedRow) {
  RecycleTab* t = win_->recycle_tab();
  // No row has been selected yet, so this only warns.
  t->update_selected();
  EXPECT_EQ(dlg_.last()->text, "请先在列表中选择要更新的装备");
  t->on_select(2);
  EXPECT_EQ(t->item_box()->currentText(), "龙纹剑");
  EXPECT_EQ(t->field("gold")->text(), "35000");
  EXPECT_EQ(win_->status_label()->text(), "已选中：龙纹剑（修改后点「更新选中」保存）");
  t->item_box()->setEditText("龙纹剑+1");
  t->field("gold")->setText(" 36000 ");
  t->extra_box()->setEditText("祝福油");
  t->field("count")->setText("2");
  t->update_selected();
  // Gold is trimmed to 36000. The fields the test left alone keep the values that on_select loaded
  // from the old record, so an update does not reset them.
  EXPECT_EQ(t->records()[2], (RecycleRecord{"龙纹剑+1", "36000", "70", "4", "35", "700", "祝福油", "2"}));
  EXPECT_EQ(win_->status_label()->text(), "已更新：龙纹剑 → 龙纹剑+1");
  // The row must still be current and selected after the update, although its text has changed.
  EXPECT_EQ(t->table()->currentItem()->text(0), "龙纹剑+1");
  EXPECT_TRUE(t->table()->currentItem()->isSelected());

  // The queued answer false declines the question, so the record must survive; the same call with
  // true removes it.
  dlg_.answers = {false};
  t->delete_selected();
  EXPECT_EQ(dlg_.last()->text, "确定删除「龙纹剑+1」？");
  EXPECT_EQ(t->records().size(), 6u);
  dlg_.answers = {true};
  t->delete_selected();
  EXPECT_EQ(t->records().size(), 5u);
  // After a deletion the old index would point at the row that moved up. Forgetting it keeps a
  // second click from changing the wrong record.
  EXPECT_FALSE(t->remembered());
  EXPECT_EQ(win_->status_label()->text(), "已删除：龙纹剑+1");
  t->update_selected();  // the row is forgotten: warn, change nothing
  EXPECT_EQ(dlg_.last()->text, "请先在列表中选择要更新的装备");
  EXPECT_EQ(t->records().size(), 5u);
}

TEST_F(EquipmentTest, BatchAddThroughThePicker) {
  RecycleTab* t = win_->recycle_tab();
  when_picker_opens([](MultiSelectDialog* d) {
    EXPECT_EQ(d->windowTitle(), "批量添加回收装备（多选）");
    EXPECT_EQ(d->list()->count(), 69);
    d->search_entry()->setText("戒指");
    EXPECT_EQ(d->count_label()->text(), "共 7 个物品");
    // Rows 4 and 1 are positions among the seven filtered names, not in the full list of 69.
    d->list()->item(4)->setSelected(true);
    d->list()->item(1)->setSelected(true);
    EXPECT_EQ(d->confirm_button()->text(), "确认添加(2个)");
    d->confirm();
  });
  t->batch_add();
  ASSERT_EQ(t->records().size(), 8u);
  EXPECT_EQ(t->records()[6], batch_recycle_record("红宝石戒指"));
  EXPECT_EQ(t->records()[7], batch_recycle_record("麻痹戒指"));
  EXPECT_EQ(win_->status_label()->text(), "已批量添加 2 件回收装备");

  // Closing the picker without confirming adds nothing.
  when_picker_opens([](MultiSelectDialog* d) { d->reject(); });
  t->batch_add();
  EXPECT_EQ(t->records().size(), 8u);

  ComposeTab* c = win_->compose_tab();
  when_picker_opens([](MultiSelectDialog* d) {
    // The library holds fewer than 100 names, so this takes all 69 and the recipes grow from 4 to
    // 73.
    d->select_first_100();
    d->confirm();
  });
  c->batch_add();
  EXPECT_EQ(c->recipes().size(), 4u + 69u);
  EXPECT_EQ(c->recipes()[4], batch_compose_recipe("裁决之杖"));
  EXPECT_EQ(win_->status_label()->text(), "已批量添加 69 个合成配方（材料默认黑铁矿x1，可逐个修改）");
}

// Typing in the search box rebuilds the list and clears the selection, so a name that the filter
// hides cannot be confirmed unseen. Clearing the search brings the names back.
TEST(MultiSelect, FilteringDropsTheSelectionAndTheFirst100TakeWhatIsShown) {
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("物品" + std::to_string(i));
  MultiSelectDialog d(nullptr, "选择", names);
  d.select_all();
  EXPECT_EQ(d.list()->selectedItems().size(), 30);
  d.search_entry()->setText("物品2");
  EXPECT_EQ(d.list()->count(), 11);  // 物品2, 物品20 … 物品29
  EXPECT_TRUE(d.list()->selectedItems().isEmpty());
  d.search_entry()->setText("");
  d.select_first_100();
  EXPECT_EQ(d.list()->selectedItems().size(), 30);
  d.select_none();
  // Row 9 is selected before row 3, yet the result lists 物品3 first: it follows the list, not the
  // order of selection.
  d.list()->item(9)->setSelected(true);
  d.list()->item(3)->setSelected(true);
  d.confirm();
  EXPECT_EQ(d.get_selected(), (std::vector<std::string>{"物品3", "物品9"}));
  MultiSelectDialog cancelled(nullptr, "选择", names);
  cancelled.select_all();
  // All 30 names were selected, but rejecting the dialog must still return none.
  cancelled.reject();
  EXPECT_TRUE(cancelled.get_selected().empty());
}

TEST_F(EquipmentTest, ComposeFormMaterialsAndExtras) {
  ComposeTab* c = win_->compose_tab();
  EXPECT_EQ(c->material_rows().size(), 2u);
  c->remove_last_row();
  c->remove_last_row();  // never the only row
  EXPECT_EQ(c->material_rows().size(), 1u);
  // The row left in the form names no material, so nothing is added and the four starting recipes
  // remain.
  c->add_new();
  EXPECT_EQ(dlg_.last()->text, "请至少添加一种材料");
  EXPECT_EQ(c->recipes().size(), 4u);

  // Selecting a recipe rebuilds the material rows to fit it: the form goes from one row to the
  // three of 屠龙刀.
  c->on_select(3);
  EXPECT_EQ(c->material_rows().size(), 3u);
  EXPECT_EQ(c->material_rows()[2].first->currentText(), "金刚石");
  EXPECT_EQ(c->extras_entry()->text(), "声望令x10");
  EXPECT_EQ(c->job_box()->currentText(), "战士");
  EXPECT_EQ(win_->status_label()->text(), "已选中配方：屠龙刀（修改后点「更新选中」）");
  c->extras_entry()->setText("声望令x10, 金刚石×2,祝福油");
  c->update_selected();
  // The extras field takes the same text as parse_extra_rewards: x or × before the count, and 1
  // when there is none.
  EXPECT_EQ(c->recipes()[3].extras,
            (std::vector<ItemCount>{{"声望令", "10"}, {"金刚石", "2"}, {"祝福油", "1"}}));
  EXPECT_EQ(c->table()->topLevelItem(3)->text(1), "裁决之杖x2+黑铁矿x10+金刚石x5");
  EXPECT_EQ(c->table()->topLevelItem(3)->text(5), "30%");
  EXPECT_EQ(win_->status_label()->text(), "已更新配方：屠龙刀 → 屠龙刀");

  // Update takes a recipe without materials; adding one does not.
  for (auto& [name, count] : c->material_rows()) name->setEditText("  ");
  c->update_selected();
  EXPECT_TRUE(c->recipes()[3].materials.empty());
  c->add_material_row();
  // A new material row starts with a count of 1.
  EXPECT_EQ(c->material_rows().back().second->text(), "1");
}

TEST_F(EquipmentTest, AutoRecycleFlagsAndAResultWindowWithoutAnEditor) {
  AutoRecycleTab* a = win_->auto_tab();
  EXPECT_EQ(a->records().size(), 4u);
  EXPECT_EQ(a->table()->topLevelItem(0)->text(0), "✓ 是");
  EXPECT_EQ(a->quality(), "稀有");
  EXPECT_EQ(a->reward(), "GOLD");
  // This switches off the flag of the records themselves, and the table follows.
  a->select_none();
  EXPECT_EQ(a->table()->topLevelItem(0)->text(0), "  否");
  EXPECT_EQ(win_->status_label()->text(), "已全不选");
  // The text prompt that add_item opens is answered from this queue.
  dlg_.texts = {QString("木剑")};
  a->add_item();
  EXPECT_EQ(a->records().back().auto_flag, "1");
  EXPECT_EQ(win_->status_label()->text(), "已添加自动回收装备：木剑");
  a->set_quality("神话");
  a->set_reward("CREDITPOINT");
  a->enabled_box()->setChecked(false);
  a->generate();
  // The result is looked up by object name beneath the main window, as generate() hands nothing
  // back.
  auto* result = win_->findChild<QPlainTextEdit*>("result_text");
  ASSERT_NE(result, nullptr);
  // The expected text is generated from the tab's own records, so this checks that NPC, quality,
  // reward and the off switch reach the generator.
  EXPECT_EQ(result->toPlainText(),
            q(_gen_auto_script("自动回收使者", "神话", "CREDITPOINT", false, a->records())));
  // The four starting records were switched off and only the added 木剑 is flagged, hence one item.
  EXPECT_TRUE(result->toPlainText().contains("; 自动回收装备数：1件"));
  EXPECT_EQ(result->window()->windowTitle(), "生成结果 - 自动回收脚本：自动回收使者");
  EXPECT_EQ(win_->status_label()->text(), "已生成自动回收脚本：自动回收使者");

  RecycleTab* r = win_->recycle_tab();
  // Rows move up after each deletion, so row 0 is always the next to go. Each deletion also
  // forgets the remembered row, which is why the row is selected again every time round.
  for (int i = 0; i < 6; ++i) {
    r->table()->setCurrentItem(r->table()->topLevelItem(0));
    r->table()->topLevelItem(0)->setSelected(true);
    dlg_.answers = {true};
    r->delete_selected();
  }
  r->generate();
  // The window refuses an empty list, although the generator itself would return a complete script
  // for one.
  EXPECT_EQ(dlg_.last()->text, "回收装备列表为空，请先添加装备");
}

// What would break a script is refused when generating, with the row named:
// a name with white space, an amount beyond the engines' integers, a rate
// over 100.
TEST_F(EquipmentTest, GeneratingRefusesNamesAndAmountsThatWouldBreakTheScript) {
  RecycleTab* r = win_->recycle_tab();
  r->field("gold")->setText("10000000000000000000");
  // Adding takes the amount as typed; the range is checked only when generating. The new record
  // follows the six starting ones, so the message names row 7.
  r->add_new();
  r->generate();
  EXPECT_EQ(dlg_.last()->kind, "warn");
  EXPECT_EQ(dlg_.last()->text, "第 7 行的金币应为 0 到 2147483647 之间的整数：10000000000000000000");
  EXPECT_EQ(win_->status_label()->text().toStdString().find("已生成"), std::string::npos);

  ComposeTab* c = win_->compose_tab();
  c->add_new();
  ComposeRecipe bad = c->recipes().back();
  // An empty string means no problem was found. The recipe passes here, so each problem below
  // comes from the one value changed.
  EXPECT_TRUE(compose_recipes_problem("合成大师", c->recipes()).empty());
  bad.rate = "150";
  EXPECT_EQ(compose_recipes_problem("合成大师", {bad}), "第 1 行的成功率应为 0 到 100 之间的整数：150");
  // The rate is put back first, so that the name is the only thing wrong.
  bad.rate = "80";
  bad.target = "屠龙\n[@main]";
  EXPECT_EQ(compose_recipes_problem("合成大师", {bad}), "第 1 行的目标装备不能含空白、换行或控制字符：屠龙\n[@main]");
  // The wide ideographic space counts as white space too, not only the plain one.
  RecycleRecord spaced{"屠龙　刀", "1", "0", "0", "0", "0", "", "0"};
  EXPECT_EQ(recycle_records_problem("回收商人", {spaced}), "第 1 行的装备名不能含空白、换行或控制字符：屠龙　刀");
  // The NPC name is checked even when there are no records.
  EXPECT_EQ(recycle_records_problem("回 收", {}), "NPC名称不能含空白、换行或控制字符：回 收");
}

TEST_F(EquipmentTest, ItemDatabaseWindowRefreshesTheDropDowns) {
  // The list is GBK text with a numbered line and a count. Both extras are stripped from the
  // names: 神龙之剑 is new, and "裁决之杖 x2" is recognised as an item already there.
  write_bytes(home_.file("list.txt"), encode_gbk("1. 神龙之剑\r\n裁决之杖 x2\r\n"));
  ItemDBWin* db = win_->open_item_db();
  EXPECT_EQ(db->count_label()->text(), "共 69 个物品");
  dlg_.next_file = q(home_.file("list.txt"));
  db->import_text();
  EXPECT_EQ(dlg_.last()->title, "导入成功");
  EXPECT_EQ(dlg_.last()->text, "已导入 1 个新物品，1 个已存在");
  EXPECT_EQ(db->count_label()->text(), "共 70 个物品");
  EXPECT_EQ(win_->status_label()->text(), "物品库已更新：共 70 个物品");
  // New names go to the end, so the 70th has index 69. The extra box begins with an empty entry
  // for no extra item, which moves it to 70.
  EXPECT_EQ(win_->recycle_tab()->item_box()->findText("神龙之剑"), 69);
  EXPECT_EQ(win_->recycle_tab()->extra_box()->itemText(0), "");
  EXPECT_EQ(win_->recycle_tab()->extra_box()->findText("神龙之剑"), 70);
  EXPECT_GE(win_->compose_tab()->target_box()->findText("神龙之剑"), 0);
  // Material rows already shown keep their lists; new rows offer the new names.
  EXPECT_EQ(win_->compose_tab()->material_rows()[0].first->findText("神龙之剑"), -1);
  win_->compose_tab()->add_material_row();
  EXPECT_GE(win_->compose_tab()->material_rows().back().first->findText("神龙之剑"), 0);

  // Filtering leaves nothing selected, so the first delete only warns, even though a single name
  // is shown.
  db->search_entry()->setText("神龙");
  ASSERT_EQ(db->list()->count(), 1);
  db->delete_selected();
  EXPECT_EQ(dlg_.last()->text, "请先选择要删除的物品");
  db->list()->setCurrentRow(0);
  dlg_.answers = {true};
  db->delete_selected();
  EXPECT_EQ(dlg_.shown[dlg_.shown.size() - 1].text, "确定从物品库删除「神龙之剑」？");
  EXPECT_EQ(db->list()->count(), 0);
  dlg_.texts = {QString("  自定义宝箱 ")};
  db->add_item();
  // The spaces around the typed name are removed before it is stored.
  EXPECT_EQ(win_->item_db().items().back(), "自定义宝箱");
  // The library file carries the name given to the window, here tester.
  db->finish();
  // The library and the list; "locks" holds the documents' lock files.
  EXPECT_EQ(names_in(home_.path()), (std::set<std::string>{"items_tester.json", "list.txt", "locks"}));
}

TEST_F(EquipmentTest, ABrokenDatabaseIsShownMovedAsideAndAFailedSaveSaysSo) {
  // The array is cut off after its first name, so the file is not valid JSON.
  const std::string broken = "[\"裁决之杖\",";
  write_bytes(home_.file("items_broken.json"), broken);
  auto* w = new EquipmentSystemWin(nullptr, dlg_, "broken");
  ItemDBWin* db = w->open_item_db();
  // isVisibleTo asks whether the label itself is hidden inside db, whatever the state of the
  // window around it.
  EXPECT_TRUE(db->note_label()->isVisibleTo(db));
  EXPECT_TRUE(db->note_label()->text().contains("items_broken.json 无法读取"));
  dlg_.texts = {QString("新物品")};
  // The unreadable file is kept: the first save renames it before a new library is written, and
  // the message gives the new name. After that the note goes away.
  db->add_item();
  EXPECT_EQ(dlg_.last()->title, "提示");
  EXPECT_TRUE(dlg_.last()->text.find("已改名为 items_broken.json.broken-") != std::string::npos) << dlg_.last()->text;
  EXPECT_FALSE(db->note_label()->isVisibleTo(db));
  w->close();

  // A folder where the file belongs: the import is read but cannot be saved.
  std::filesystem::create_directory(home_.file("items_folder.json"));
  // This list is plain UTF-8, while the earlier one was GBK; the import reads both.
  write_bytes(home_.file("list.txt"), "神龙之剑\n");
  auto* w2 = new EquipmentSystemWin(nullptr, dlg_, "folder");
  ItemDBWin* db2 = w2->open_item_db();
  dlg_.next_file = q(home_.file("list.txt"));
  db2->import_text();
  EXPECT_EQ(dlg_.last()->title, "保存失败");
  EXPECT_TRUE(dlg_.last()->text.starts_with("保存失败："));
  dlg_.next_dir = q(home_.path().string());
  // The folder scan finds the same list and meets the same failing save, so it must report it too
  // and not claim success.
  db2->scan_folder();
  EXPECT_EQ(dlg_.last()->title, "保存失败");
  w2->close();
  QApplication::processEvents();
}

// The equipment tabs and the item database window in both themes.
TEST(Screens, EquipmentAndItemsBothThemes) {
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  // Saving a picture does not create missing folders, so the output folder has to exist first.
  QDir().mkpath(LZK_SCREEN_DIR);
  // The theme is applied before the window is built, and each round builds a new window, so no
  // widget carries over colours from the other theme.
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    auto* win = new EquipmentSystemWin(nullptr, dlg, "tester");
    center_win(win, 960, 720);
    // The names must stay in the order of the window's tabs, because the index picks both the tab
    // and the file name.
    const char* tabs[] = {"equip_recycle", "equip_auto", "equip_compose"};
    for (int i = 0; i < 3; ++i) {
      win->tabs()->setCurrentIndex(i);
      // Selecting a row fills the form, so the picture shows real values instead of blank fields.
      if (i == 0) win->recycle_tab()->on_select(0);
      if (i == 2) win->compose_tab()->on_select(3);
      // Pending layout and paint events have to run before the window is grabbed.
      QApplication::processEvents();
      const QString file = QString("%1/%2_%3.png").arg(LZK_SCREEN_DIR, tabs[i], theme);
      ASSERT_TRUE(win->grab().save(file));
      // A picture with next to nothing on it compresses to a very small file, so the size is a
      // rough check that something was drawn.
      EXPECT_GT(QFileInfo(file).size(), 5000);
    }
    ItemDBWin* db = win->open_item_db();
    QApplication::processEvents();
    const QString file = QString("%1/item_db_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(db->grab().save(file));
    db->close();
    // The picker is not run with exec here, so the test goes on and can grab it. It is deleted by
    // hand before its parent window closes.
    auto* picker = new MultiSelectDialog(win, "批量添加回收装备（多选）", win->item_names());
    center_win(picker, 460, 560);
    picker->list()->item(1)->setSelected(true);
    picker->list()->item(3)->setSelected(true);
    QApplication::processEvents();
    ASSERT_TRUE(picker->grab().save(QString("%1/item_picker_%2.png").arg(LZK_SCREEN_DIR, theme)));
    delete picker;
    win->close();
    QApplication::processEvents();
  }
  // The theme and the environment variable belong to the whole process and outlast this test, so
  // both are put back for those that follow.
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
