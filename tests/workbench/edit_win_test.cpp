// Drives the editing widgets of the real main window (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "core/test_util.h"
#include "base/text_codec.h"
#include "desktop/workbench/drop_dialogs.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/factor_spin_box.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {
namespace {

using test::TempDir;
using test::write_bytes;

// Exercises changes to drop lines through the widgets of a Workbench: the edit row, the table's
// selection and row menu, the add, keyword and scheme dialogs, and undo. The fixture writes three
// small GBK files, loads them and plays the user, while ScriptedDialogs answers questions from a
// list and records the boxes for the checks. Results are read back from the lines held in the
// window's state, from the labels and from the file list. The table shows drops only, so a row
// number differs from a line number once a comment or section header comes before it.
class EditTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    // Server files are GBK.
    write_bytes(dir_.file("a祖玛卫士.txt"),
                encode_gbk("1/10 金币\n; 注释一\n[BOSS]\n1/20 屠龙\n1/30 金条\n; 注释二\n1/40 金币\n1/50 祝福油\n"));
    write_bytes(dir_.file("b沃玛卫士.txt"), encode_gbk("1/100 圣战戒指\n1/7 圣战头盔\n"));
    write_bytes(dir_.file("c祖玛教主.txt"), encode_gbk("1/5 黄金手镯\n"));
    wb_ = std::make_unique<Workbench>(dlg_);
    wb_->load_dir(QString::fromStdString(dir_.path().string()));
  }
  void TearDown() override {
    wb_.reset();
    unsetenv("LANZHOU_HOME");
  }
  DropFile& file(size_t i) { return wb_->state().edit_file(i); }
  std::vector<std::string> texts(size_t i) {
    std::vector<std::string> out;
    for (const auto& l : file(i).lines) out.push_back(l.to_line());
    return out;
  }
  QString cell(int row, int col) { return wb_->table_model()->index(row, col).data().toString(); }
  // Text of one row of the file list: ● marks unsaved changes and the number in brackets is the
  // count of drops, as in "● a祖玛卫士  (5)".
  QString list_row(int r) { return wb_->file_model()->index(r).data().toString(); }

  TempDir home_, dir_;
  // Declared before wb_, which works with it: members are destroyed in reverse order, so the
  // dialogs outlive the window.
  test::ScriptedDialogs dlg_;
  std::unique_ptr<Workbench> wb_;
};

TEST_F(EditTest, EditWithItemFilterChangesTheLinesBehindVisibleRows) {
  wb_->item_filter()->setText("金");
  ASSERT_EQ(wb_->table_model()->rowCount(), 3);  // 金币, 金条, 金币
  wb_->select_rows({1, 2});
  wb_->edit_selected();
  // With several rows selected the fields take the values of the first one, 1/30 金条; a line
  // without a count shows as 1.
  EXPECT_EQ(wb_->edit_item()->text(), "金条");
  EXPECT_EQ(wb_->edit_den()->text(), "30");
  EXPECT_EQ(wb_->edit_count()->text(), "1");
  wb_->edit_item()->setText("元宝");
  wb_->edit_den()->setText("60");
  wb_->edit_count()->setText("");
  wb_->apply_edit();
  EXPECT_EQ(wb_->status_label()->text(), "已应用修改到 2 条掉落");
  EXPECT_EQ(texts(0)[4], "1/60 元宝");
  EXPECT_EQ(texts(0)[6], "1/60 元宝");
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  EXPECT_EQ(list_row(0), "● a祖玛卫士  (5)");
}

TEST_F(EditTest, BadDenominatorStopsAfterTheFirstRowTookItsItem) {
  wb_->select_rows({0, 1});
  wb_->edit_item()->setText("新物品");
  wb_->edit_den()->setText("abc");
  wb_->edit_count()->setText("5");
  wb_->apply_edit();
  ASSERT_EQ(dlg_.last()->kind, "error");
  EXPECT_EQ(dlg_.last()->text, "概率分母必须是正整数");
  EXPECT_EQ(texts(0)[0], "1/10 新物品");
  EXPECT_EQ(texts(0)[3], "1/20 屠龙");
  wb_->table()->clearSelection();
  wb_->apply_edit();
  EXPECT_EQ(dlg_.last()->text, "请先在表格中选中要修改的行");
}

TEST_F(EditTest, DeleteNonAdjacentRowsKeepsComments) {
  wb_->select_rows({0, 3});
  dlg_.answers = {false};
  wb_->delete_selected();
  EXPECT_EQ(dlg_.last()->text, "确定删除选中的 2 条掉落？");
  EXPECT_EQ(file(0).count_drops(), 5u);
  dlg_.answers = {true};
  wb_->select_rows({0, 3});
  wb_->delete_selected();
  EXPECT_EQ(texts(0), (std::vector<std::string>{"; 注释一", "[BOSS]", "1/20 屠龙", "1/30 金条", "; 注释二",
                                                "1/50 祝福油"}));
  EXPECT_EQ(wb_->status_label()->text(), "已删除 2 条掉落");
  EXPECT_EQ(wb_->table_model()->rowCount(), 3);
}

TEST_F(EditTest, DuplicateRowsTwoAndFiveThenUndo) {
  wb_->select_rows({1, 4});
  wb_->_duplicate_selected();
  EXPECT_EQ(wb_->status_label()->text(), "已复制 2 行");
  EXPECT_EQ(texts(0), (std::vector<std::string>{"1/10 金币", "; 注释一", "[BOSS]", "1/20 屠龙", "1/50 祝福油",
                                                "1/20 屠龙", "1/30 金条", "; 注释二", "1/40 金币", "1/50 祝福油"}));
  // The inserted line must also report the section it now stands in, which its text alone does not
  // show.
  EXPECT_EQ(file(0).lines[4].section(), "BOSS");
  wb_->undo_last();
  EXPECT_EQ(dlg_.last()->title, "撤销成功");
  EXPECT_EQ(dlg_.last()->text, "已撤销：复制行\n\n（撤销后如需保存请点「全部保存」）");
  EXPECT_EQ(texts(0).size(), 8u);
  EXPECT_EQ(list_row(0), "a祖玛卫士  (5)");  // back to the saved state: no mark
}

// Quick-set on one row, an edit of another, a deletion of a third: each
// Ctrl+Z takes back exactly the last one and says which.
TEST_F(EditTest, EveryChangeIsItsOwnUndoStep) {
  wb_->select_rows({0});
  wb_->_quick_prob(500);
  EXPECT_EQ(wb_->status_label()->text(), "已快速设置 1 条掉落概率为 1/500");
  EXPECT_EQ(texts(0)[0], "1/500 金币");
  wb_->select_rows({1});
  wb_->edit_item()->setText("改名");
  wb_->apply_edit();
  const std::string edited = texts(0)[3];
  EXPECT_NE(edited, "1/20 屠龙");
  dlg_.answers = {true};
  wb_->select_rows({2});
  wb_->delete_selected();
  EXPECT_EQ(texts(0).size(), 7u);

  wb_->undo_last();
  EXPECT_EQ(wb_->status_label()->text(), "已撤销：删除掉落");
  EXPECT_EQ(texts(0).size(), 8u);
  EXPECT_EQ(texts(0)[3], edited);
  wb_->undo_last();
  EXPECT_EQ(wb_->status_label()->text(), "已撤销：编辑掉落");
  EXPECT_EQ(texts(0)[3], "1/20 屠龙");
  EXPECT_EQ(texts(0)[0], "1/500 金币");
  wb_->undo_last();
  EXPECT_EQ(wb_->status_label()->text(), "已撤销：快速设置概率 1/500");
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  wb_->undo_last();
  EXPECT_EQ(dlg_.last()->text, "没有可撤销的操作");
}

// Rows 0 and 1 are selected and the click falls in row 2, so the selection has to move there;
// otherwise the entries would act on rows the pointer is not on. The window is sized and shown
// first because visualRect needs a laid-out table to give a real position.
TEST_F(EditTest, RowMenuSelectsTheRowUnderThePointer) {
  wb_->resize(1280, 800);
  wb_->show();
  QApplication::processEvents();
  wb_->select_rows({0, 1});
  QRect r = wb_->table()->visualRect(wb_->table_model()->index(2, 1));
  wb_->_show_context_menu(r.center());
  EXPECT_EQ(wb_->selected_rows(), std::vector<int>{2});
  QStringList entries;
  for (QAction* a : wb_->row_menu()->actions()) entries << (a->isSeparator() ? "|" : a->text());
  EXPECT_EQ(entries, QStringList({"快速设置概率", "|", "编辑选中行", "复制选中行", "删除选中行", "设置分组概率…", "|", "撤销 (Ctrl+Z)"}));
  QStringList dens;
  for (QAction* a : wb_->row_menu()->actions().front()->menu()->actions()) dens << a->text();
  EXPECT_EQ(dens, QStringList({"1/10", "1/50", "1/100", "1/500", "1/1000", "1/5000", "1/10000"}));
  wb_->row_menu()->close();
}

// The character is sent as the text of a key event because it has no key code of its own; this
// follows the path of real typing, which setText does not. The names come from the loaded files,
// not just the one on display, as 黄金手镯 shows. 金 may stand inside a name, and 金币 is listed once
// although two lines hold it.
TEST_F(EditTest, SuggestionsWhileTyping) {
  wb_->edit_item()->setFocus();
  QTest::sendKeyEvent(QTest::Click, wb_->edit_item(), Qt::Key_unknown, QString("金"), Qt::NoModifier);
  QStringList shown;
  for (int i = 0; i < wb_->suggest_list()->count(); ++i) shown << wb_->suggest_list()->item(i)->text();
  EXPECT_EQ(shown, QStringList({"金币", "金条", "黄金手镯"}));
  // isHidden and not isVisible: the window is not shown in this test, so isVisible would be false
  // whether the list is open or closed.
  EXPECT_FALSE(wb_->suggest_list()->isHidden());
  wb_->_pick_suggest("金条");
  EXPECT_EQ(wb_->edit_item()->text(), "金条");
  EXPECT_TRUE(wb_->suggest_list()->isHidden());
  wb_->edit_item()->setText("不存在的");
  wb_->_update_suggest();
  EXPECT_TRUE(wb_->suggest_list()->isHidden());
}

// The edit row by keyboard: Down/Up move through the suggestions, Enter takes
// the chosen one, Esc closes them, Enter with none chosen (or in the odds and
// count fields) applies the edit; the four suggestion rows are whole.
TEST_F(EditTest, EditRowAndSuggestionsByKeyboard) {
  wb_->show();
  QApplication::processEvents();
  wb_->select_rows({0});
  QLineEdit* item = wb_->edit_item();
  item->setFocus();
  item->clear();
  QTest::sendKeyEvent(QTest::Click, item, Qt::Key_unknown, QString("金"), Qt::NoModifier);
  QListWidget* list = wb_->suggest_list();
  ASSERT_FALSE(list->isHidden());
  ASSERT_EQ(list->count(), 3);
  EXPECT_GE(list->height(), list->sizeHintForRow(0) * 4);
  QTest::keyClick(item, Qt::Key_Down);
  QTest::keyClick(item, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_FALSE(list->isHidden());  // moving does not refill the list
  QTest::keyClick(item, Qt::Key_Up);
  QTest::keyClick(item, Qt::Key_Down);
  QTest::keyClick(item, Qt::Key_Return);
  EXPECT_EQ(item->text(), "金条");
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(texts(0)[0], "1/10 金币");  // picking is not applying
  // Esc closes the suggestions and keeps the text.
  item->clear();
  QTest::sendKeyEvent(QTest::Click, item, Qt::Key_unknown, QString("金"), Qt::NoModifier);
  ASSERT_FALSE(list->isHidden());
  QTest::keyClick(item, Qt::Key_Escape);
  EXPECT_TRUE(list->isHidden());
  // Enter applies the edit.
  item->setText("元宝");
  wb_->edit_den()->setText("60");
  // The same key picked a suggestion above; with the list closed there is nothing to pick, so it
  // applies the row.
  QTest::keyClick(item, Qt::Key_Return);
  EXPECT_EQ(texts(0)[0], "1/60 元宝");
  wb_->select_rows({0});
  wb_->edit_den()->setText("70");
  QTest::keyClick(wb_->edit_den(), Qt::Key_Enter);
  EXPECT_EQ(texts(0)[0], "1/70 元宝");
  wb_->select_rows({0});
  wb_->edit_count()->setText("3");
  QTest::keyClick(wb_->edit_count(), Qt::Key_Return);
  EXPECT_EQ(texts(0)[0], "1/70 元宝 3");
}

// Buttons take the focus with Tab and show it.
TEST_F(EditTest, ButtonsAreReachedWithTab) {
  wb_->show();
  QApplication::processEvents();
  HoverButton* b = wb_->toolbar_button("应用全部");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
  wb_->mult_spin()->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // The key goes to whichever widget really holds the focus, so the test does not depend on how
  // the spin box arranges focus inside itself.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), b);
  // The focus frame is drawn: the focused button differs from the unfocused one.
  const QImage with = b->grab().toImage();
  wb_->mult_spin()->setFocus();
  QApplication::processEvents();
  const QImage without = b->grab().toImage();
  EXPECT_NE(with, without);
  dlg_.answers = {false};
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(dlg_.last()->text, "将当前文件所有爆率调整为 ×2.0？");
}

TEST_F(EditTest, AddDropDialog) {
  wb_->add_drop();
  auto* d = wb_->findChild<AddDropDialog*>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->file_entry()->text(), "a祖玛卫士");
  EXPECT_EQ(d->den_entry()->text(), "100");
  d->item_entry()->setText("  ");
  d->confirm();
  EXPECT_EQ(dlg_.last()->text, "物品名不能为空");
  d->item_entry()->setText("屠龙刀");
  d->den_entry()->setText("0");
  d->confirm();
  EXPECT_EQ(dlg_.last()->text, "分母必须是正整数");
  d->den_entry()->setText("200");
  d->count_entry()->setText(" 2 ");
  d->confirm();
  EXPECT_EQ(texts(0).back(), "1/200 屠龙刀 2");
  EXPECT_EQ(wb_->status_label()->text(), "已新增掉落：屠龙刀  1/200 ×2（终极装备）");
  // The card counts over the three loaded files: 5 + 2 + 1 drops and the new one.
  EXPECT_EQ(wb_->card("drops")->text(), "9");
}

// Typed and left without Enter, the multiplier is applied as typed, or
// refused with the reason; never reverted, clamped or rounded to another factor.
TEST_F(EditTest, MultiplierFieldAppliesExactlyWhatWasTyped) {
  struct Case {
    const char* typed;
    const char* status;  // expected status prefix, or nullptr when an error box is expected
    const char* error;
  };
  // 0.01 and 150 lie outside the range the arrows keep to, and 0.125 has three decimals, yet typed
  // values like these are accepted. 1e begins a number in exponent form but is not one, and -2
  // falls under the same rule as 0.
  const Case cases[] = {
      {"0.01", "批量调整完成：倍率 ×0.01，", nullptr},
      {"0", nullptr, "倍率必须大于 0"},
      {"150", "批量调整完成：倍率 ×150.0，", nullptr},
      {"0.125", "批量调整完成：倍率 ×0.125，", nullptr},
      {"1e", nullptr, "倍率必须是数字，如 2 / 0.5"},
      {"-2", nullptr, "倍率必须大于 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    wb_->mult_spin()->set_factor(2);
    wb_->mult_spin()->selectAll();
    QTest::keyClicks(wb_->mult_spin(), c.typed);
    // The event is sent directly because the window is not shown and no real focus change would
    // arrive. Leaving the field is when a spin box would normally tidy its text.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(wb_->mult_spin(), &out);
    EXPECT_EQ(wb_->mult_spin()->text().toStdString(), c.typed);
    const size_t boxes = dlg_.shown.size();
    dlg_.answers = {true};
    wb_->batch_scale("all");
    if (c.status) {
      EXPECT_TRUE(wb_->status_label()->text().startsWith(QString::fromUtf8(c.status)))
          << wb_->status_label()->text().toStdString();
      ASSERT_EQ(dlg_.shown.size(), boxes + 1);  // the question only
      EXPECT_EQ(dlg_.last()->kind, "ask");
    } else {
      ASSERT_EQ(dlg_.shown.size(), boxes + 1);
      EXPECT_EQ(dlg_.last()->kind, "error");
      EXPECT_EQ(dlg_.last()->text, c.error);
    }
  }
  // The arrows still step from the value, on the 0.05 grid, with at most two
  // decimals shown, and never below 0.05 or above 100.
  struct Step {
    double from;
    int steps;
    const char* shown;
  };
  // A value off the grid goes to the next grid point in the direction of the step, so 1.73 gives
  // 1.75 or 1.7, while 1.7 moves a full step. The delicate part is 1.7 / 0.05, which may not come
  // out as exactly 34 in binary; rounding it the wrong way would stay on 1.7 or skip a point. At
  // the ends, 0.1 less five steps is held at 0.05 and 99.9 plus ten steps at 100.
  const Step steps[] = {{2, 1, "2.05"},     {1.7, 1, "1.75"}, {1.7, -1, "1.65"}, {1.73, 1, "1.75"},
                        {1.73, -1, "1.7"},  {0.1, -5, "0.05"}, {0.05, -1, "0.05"}, {99.9, 10, "100"},
                        {0.3, 7, "0.65"},   {1.75, 3, "1.9"}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.from);
    wb_->mult_spin()->set_factor(st.from);
    wb_->mult_spin()->stepBy(st.steps);
    EXPECT_EQ(wb_->mult_spin()->text().toStdString(), st.shown);
  }
  wb_->mult_spin()->set_factor(0.05);
  EXPECT_FALSE(wb_->mult_spin()->stepEnabled() & QAbstractSpinBox::StepDownEnabled);
  // Twenty steps up from 1 read 2 exactly, not 1.9999999.
  wb_->mult_spin()->set_factor(1);
  for (int i = 0; i < 20; ++i) wb_->mult_spin()->stepUp();
  EXPECT_EQ(wb_->mult_spin()->text(), "2");
  // The wheel over an unfocused field leaves it alone.
  wb_->mult_spin()->clearFocus();
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(0, 120), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(wb_->mult_spin(), &wheel);
  EXPECT_EQ(wb_->mult_spin()->text(), "2");
  // StrongFocus accepts Tab and click but not the wheel. With the WheelFocus usual for spin boxes,
  // scrolling across the field would give it the focus and then change the factor.
  EXPECT_EQ(wb_->mult_spin()->focusPolicy(), Qt::StrongFocus);
}

TEST_F(EditTest, BatchAndQuickScaling) {
  wb_->item_filter()->setText("屠龙");  // "应用全部" ignores the filter
  wb_->mult_spin()->setValue(2);
  dlg_.answers = {false};  // "应用全部" asks first; no changes nothing
  wb_->batch_scale("all");
  EXPECT_EQ(dlg_.last()->text, "将当前文件所有爆率调整为 ×2.0？");
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  dlg_.answers = {true};
  wb_->batch_scale("all");
  // The filter leaves one row in the table, yet 5 drops are updated. The factor multiplies the
  // chance, so ×2.0 halves the denominator from 10 to 5.
  EXPECT_EQ(wb_->status_label()->text(), "批量调整完成：倍率 ×2.0，5 条掉落已更新");
  EXPECT_EQ(texts(0)[0], "1/5 金币");
  EXPECT_EQ(texts(1)[0], "1/100 圣战戒指");  // other files untouched
  wb_->table()->clearSelection();
  wb_->batch_scale("sel");
  EXPECT_EQ(dlg_.last()->text, "请先在表格中选中要调整的行");
  dlg_.answers = {true};
  // A quick scale also covers the whole file and leaves its factor in the field. Starting from
  // 1/5, ×0.1 gives 1/50.
  wb_->quick_scale(0.1);
  EXPECT_EQ(dlg_.shown[dlg_.shown.size() - 1].text, "将当前文件所有爆率降低为 ×0.1？");
  EXPECT_EQ(wb_->mult_spin()->text(), "0.1");
  EXPECT_EQ(texts(0)[0], "1/50 金币");
  EXPECT_EQ(wb_->status_label()->text(), "批量调整完成：倍率 ×0.1，5 条掉落已更新");
  wb_->undo_last();
  EXPECT_EQ(texts(0)[0], "1/5 金币");
  EXPECT_EQ(dlg_.last()->text, "已撤销：快速降低 ×0.1\n\n（撤销后如需保存请点「全部保存」）");
  wb_->undo_last();  // "应用全部" is a step of its own
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  EXPECT_EQ(dlg_.last()->text, "已撤销：倍率调整 ×2.0\n\n（撤销后如需保存请点「全部保存」）");
}

TEST_F(EditTest, KeywordDialogPreviewsAndAdjustsEveryFile) {
  wb_->keyword_adjust();
  auto* d = wb_->findChild<KeywordDialog*>();
  ASSERT_TRUE(d);
  QTest::qWait(200);  // the preview runs by itself
  EXPECT_EQ(d->preview_text()->toPlainText(), "关键词「圣战」匹配：1个文件 / 2条掉落\n\n  b沃玛卫士.txt：2条");
  // The preview follows the typing, so Enter adjusts what it shows.
  d->keyword_entry()->setText("黄金");
  EXPECT_TRUE(d->preview_text()->toPlainText().startsWith("关键词「黄金」匹配：1个文件 / 1条掉落"));
  d->keyword_entry()->setText("金");
  d->quick_buttons()[3]->click();  // x2
  EXPECT_TRUE(d->mult_radio()->isChecked());
  EXPECT_EQ(d->value_entry()->text(), "2");
  dlg_.answers = {true};
  d->apply();
  auto ask = std::find_if(dlg_.shown.begin(), dlg_.shown.end(), [](const auto& s) { return s.kind == "ask"; });
  ASSERT_NE(ask, dlg_.shown.end());
  // Four matches in two files: three lines in the first and 黄金手镯 in the third. The question is
  // looked up by kind because apply() ends with a result box after it.
  EXPECT_EQ(ask->text, "将4条包含「金」的掉落爆率提高？\n涉及2个文件");
  EXPECT_EQ(dlg_.last()->text, "已成功调整4条包含「金」的掉落记录！\n可按Ctrl+Z撤销");
  EXPECT_EQ(texts(0)[0], "1/5 金币");
  EXPECT_EQ(texts(2)[0], "1/2 黄金手镯");  // 2.5 rounds to the even 2
  EXPECT_EQ(wb_->status_label()->text(), "已按字符「金」调整4条掉落（提高）");
  EXPECT_EQ(list_row(2), "● c祖玛教主  (1)");
  // One undo has to cover both files, so the check is made on the third, which is not the one on
  // display.
  wb_->undo_last();
  EXPECT_EQ(texts(2)[0], "1/5 黄金手镯");
  EXPECT_EQ(list_row(2), "c祖玛教主  (1)");
}

TEST_F(EditTest, SchemeDialogScopes) {
  wb_->open_scheme();
  auto* d = wb_->findChild<SchemeDialog*>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->scheme_radios().size(), 6u);
  EXPECT_EQ(d->scheme_radios()[0]->text(), "平衡服（推荐） —— 各档位均衡，保持原版手感，适度提高掉落");
  EXPECT_TRUE(d->preview_text()->toPlainText().startsWith("  货币类   ×1.0\n  消耗品   ×2.0"));
  d->scheme_radios()[3]->setChecked(true);  // 高爆服
  EXPECT_TRUE(d->preview_text()->toPlainText().endsWith("  终极装备 ×6.0"));
  d->scope_radio("match")->setChecked(true);
  // The match scope with an empty field selects no file, rather than every file.
  d->apply();
  EXPECT_EQ(dlg_.last()->text, "没有匹配到任何爆率文件");
  d->match_entry()->setText("祖玛");
  dlg_.answers = {true};
  d->apply();
  // The question comes just before the result box, hence the second from the end. 祖玛 is found in
  // the first and third file names, with 5 + 1 = 6 drops.
  EXPECT_EQ(dlg_.shown[dlg_.shown.size() - 2].text,
            "将按方案「高爆服」智能调整 2 个文件：\na祖玛卫士\nc祖玛教主\n\n继续？");
  EXPECT_EQ(dlg_.last()->text,
            "智能方案「高爆服」已应用到 2 个文件\n调整掉落 6 / 6 条\n\n请检查后再「全部保存」\n（可按 Ctrl+Z 撤销）");
  EXPECT_EQ(texts(1)[0], "1/100 圣战戒指");  // 沃玛卫士 is not a match
  // 1/5 times 6 is kept as 6/5: the numerator carries the factor, since 5 / 6 is no whole
  // denominator.
  EXPECT_EQ(texts(2)[0], "6/5 黄金手镯");
  EXPECT_FALSE(d->isVisible());  // applied once, the dialog is gone
  // The scheme is one undo step over both files.
  wb_->undo_last();
  EXPECT_EQ(wb_->status_label()->text(), "已撤销：智能方案「高爆服」");
  EXPECT_EQ(texts(2)[0], "1/5 黄金手镯");
  wb_->open_scheme();
  // The first dialog may still be a child waiting for deletion, so the newest is taken from the
  // end of the list.
  d = wb_->findChildren<SchemeDialog*>().back();
  ASSERT_TRUE(d->isVisible());
  d->scheme_radios()[5]->setChecked(true);  // 还原为 1 倍
  d->scope_radio("all")->setChecked(true);
  dlg_.answers = {true};
  d->apply();
  // This scheme leaves the odds alone: the 8 drops of the three files are counted and none is
  // reported as adjusted.
  EXPECT_EQ(wb_->status_label()->text(), "智能方案完成：「还原为 1 倍」×3 个文件，0/8 条掉落已调整");
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// The editing dialogs and the edit row with suggestions, for a person to look at.
TEST(Screens, EditingDialogs) {
  test::TempDir home, dir;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  test::write_bytes(dir.file("祖玛卫士.txt"), encode_gbk("1/10 金币\n[BOSS]\n1/20 圣战戒指\n1/50 金条\n"));
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    // "main_editing.png" for the light theme, "main_editing_dark.png" for the dark one.
    auto path = [theme](const char* name) {
      // theme is a const char*, so it is made a string first; == between two pointers would
      // compare addresses.
      return QString("%1/%2%3.png").arg(LZK_SCREEN_DIR, name, std::string(theme) == "dark" ? "_dark" : "");
    };
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    wb.load_dir(QString::fromStdString(dir.path().string()));
    wb.edit_item()->setText("金");
    wb._update_suggest();
    wb.select_rows({1});
    QApplication::processEvents();
    ASSERT_TRUE(wb.grab().save(path("main_editing")));
    wb.keyword_adjust();
    QTest::qWait(150);
    ASSERT_TRUE(wb.findChild<KeywordDialog*>()->grab().save(path("keyword_dialog")));
    wb.findChild<KeywordDialog*>()->close();
    wb.open_scheme();
    ASSERT_TRUE(wb.findChild<SchemeDialog*>()->grab().save(path("scheme_dialog")));
    wb.findChild<SchemeDialog*>()->close();
    wb.add_drop();
    ASSERT_TRUE(wb.findChild<AddDropDialog*>()->grab().save(path("add_dialog")));
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

TEST_F(EditTest, CtrlZUndoesEvenWhileTyping) {
  wb_->resize(1280, 800);
  wb_->show();
  wb_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wb_.get()));
  wb_->select_rows({0});
  wb_->_quick_prob(10000);
  // The line edit has the focus and a Ctrl+Z of its own for text. The window's undo must win: the
  // drop goes from 1/10000 back to 1/10 while the half-typed text stays.
  wb_->edit_item()->setFocus();
  wb_->edit_item()->setText("正在输入");
  // Through the window system, as a real key press arrives.
  QTest::keyClick(wb_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  EXPECT_EQ(dlg_.last()->title, "撤销成功");
  EXPECT_EQ(wb_->edit_item()->text(), "正在输入");
}

// ２００ is written with full-width digits, as a Chinese input method can produce them; it has to be
// read as 200 and stored in plain digits.
TEST_F(EditTest, FullWidthDigitsInFields) {
  wb_->select_rows({0});
  wb_->edit_den()->setText("２００");
  wb_->apply_edit();
  EXPECT_EQ(texts(0)[0], "1/200 金币");
  EXPECT_EQ(wb_->status_label()->text(), "已应用修改到 1 条掉落");
  // A failing edit leaves the status as it was.
  wb_->select_rows({0});
  wb_->edit_item()->setText("改");
  wb_->edit_den()->setText("abc");
  wb_->apply_edit();
  EXPECT_EQ(texts(0)[0], "1/200 改");
  // This is still the text of the first edit: the refused one neither reports success nor clears
  // it.
  EXPECT_EQ(wb_->status_label()->text(), "已应用修改到 1 条掉落");
}

}  // namespace
}  // namespace lzk
