// What an operator relies on from one action to the next: the selection and
// the highlighted file stay put, counts follow the rows, the table sorts
// without touching the file, keys do what they say, the suggestions move
// nothing, and a folder or file can be opened by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <functional>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "base/text_codec.h"
#include "core/test_util.h"
#include "desktop/workbench/drop_dialogs.h"
#include "desktop/workbench/factor_spin_box.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {
namespace {

using test::TempDir;
using test::write_bytes;

void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class UseTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    // Drop lines at 0, 3, 4, 6 and 7; server files are GBK.
    write_bytes(dir_.file("a祖玛卫士.txt"),
                encode_gbk("1/10 金币\n; 注释一\n[BOSS]\n1/20 屠龙\n1/30 金条\n; 注释二\n1/40 金币\n1/50 祝福油\n"));
    write_bytes(dir_.file("b沃玛卫士.txt"), encode_gbk("1/100 圣战戒指\n1/7 圣战头盔\n"));
    write_bytes(dir_.file("c祖玛教主.txt"), encode_gbk("1/5 黄金手镯\n"));
    open();
  }
  void TearDown() override {
    wb_.reset();
    apply_theme("light");
    unsetenv("LANZHOU_HOME");
  }
  void open() {
    wb_.reset();
    wb_ = std::make_unique<Workbench>(dlg_);
    wb_->load_dir(QString::fromStdString(dir_.path().string()));
  }
  std::vector<std::string> texts(size_t i) {
    std::vector<std::string> out;
    for (const auto& l : wb_->state().files()[i].lines) out.push_back(l.to_line());
    return out;
  }
  // The file the list highlights, as an index into the loaded files.
  std::optional<size_t> highlighted_file() {
    auto rows = wb_->file_list()->selectionModel()->selectedRows();
    if (rows.size() != 1) return std::nullopt;
    return wb_->file_model()->rows()[static_cast<size_t>(rows.front().row())];
  }
  int drops_everywhere() {
    int n = 0;
    for (const auto& f : wb_->state().files()) n += static_cast<int>(f.count_drops());
    return n;
  }
  void show_active() {
    wb_->resize(1280, 800);
    wb_->show();
    wb_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wb_.get()));
  }

  TempDir home_, dir_;
  test::ScriptedDialogs dlg_;
  std::unique_ptr<Workbench> wb_;
};

// After each change that leaves lines where they are, the same lines stay
// selected and the shown file stays highlighted, in file order and in a
// sorted view alike.
TEST_F(UseTest, SelectionAndHighlightSurviveChanges) {
  struct Op {
    const char* name;
    std::function<void(Workbench&, test::ScriptedDialogs&)> run;
  };
  const Op ops[] = {
      {"edit row", [](Workbench& wb, auto&) { wb.edit_item()->setText("新名"), wb.apply_edit(); }},
      {"scale selected", [](Workbench& wb, auto&) { wb.mult_spin()->set_factor(3), wb.batch_scale("sel"); }},
      {"scale all", [](Workbench& wb, auto& d) { d.answers = {true}, wb.mult_spin()->set_factor(0.2), wb.batch_scale("all"); }},
      {"quick scale", [](Workbench& wb, auto& d) { d.answers = {true}, wb.quick_scale(0.25); }},
      {"round odds", [](Workbench& wb, auto&) { wb._quick_prob(1000); }},
      {"keyword run",
       [](Workbench& wb, auto& d) {
         wb.keyword_adjust();
         auto* k = wb.findChild<KeywordDialog*>();
         k->keyword_entry()->setText("金");
         d.answers = {true};
         k->apply();
       }},
      {"scheme run",
       [](Workbench& wb, auto& d) {
         wb.open_scheme();
         auto* s = wb.findChild<SchemeDialog*>();
         s->scheme_radios()[3]->setChecked(true);
         s->scope_radio("all")->setChecked(true);
         d.answers = {true};
         s->apply();
         s->close();
       }},
      {"undo", [](Workbench& wb, auto&) { wb._quick_prob(500), wb.undo_last(); }},
      {"theme switch", [](Workbench& wb, auto&) { wb.toggle_theme(); }},
      {"sorting", [](Workbench& wb, auto&) { wb.sort_by(DROP_COL_ITEM, true); }},
  };
  for (int sorted = 0; sorted < 2; ++sorted) {
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(op.name) + (sorted ? " (view sorted by odds)" : ""));
      apply_theme("light");
      open();
      if (sorted) wb_->sort_by(DROP_COL_PROB, false);
      wb_->select_rows({1, 3});
      const auto lines = wb_->selected_line_indices();
      ASSERT_EQ(lines.size(), 2u);
      ASSERT_EQ(highlighted_file(), std::optional<size_t>(0));
      op.run(*wb_, dlg_);
      settle();
      EXPECT_EQ(wb_->selected_line_indices(), lines);
      EXPECT_EQ(highlighted_file(), std::optional<size_t>(0));
    }
  }
}

// Lines that move are followed: a duplicate keeps the originals selected
// below the copies, a delete leaves nothing selected.
TEST_F(UseTest, SelectionFollowsLinesThatMove) {
  wb_->select_rows({1, 3});  // lines 3 and 6
  wb_->_duplicate_selected();
  EXPECT_EQ(texts(0)[4], "1/40 金币");  // the copies sit after line 3
  EXPECT_EQ(wb_->selected_line_indices(), (std::vector<size_t>{3, 8}));
  EXPECT_EQ(texts(0)[8], "1/40 金币");
  dlg_.answers = {true};
  wb_->delete_selected();
  EXPECT_TRUE(wb_->selected_line_indices().empty());
  // Each undo takes back one step: the deletion, then the copies; rows that
  // exist again are selectable.
  wb_->undo_last();
  EXPECT_EQ(texts(0).size(), 10u);
  EXPECT_EQ(texts(0)[8], "1/40 金币");
  wb_->undo_last();
  EXPECT_EQ(texts(0).size(), 8u);
}

// The dashboard and the tip line follow every change of the number of rows.
TEST_F(UseTest, DashboardAndTipsAreRecountedAfterRowChanges) {
  struct Op {
    const char* name;
    int delta;
    std::function<void(Workbench&, test::ScriptedDialogs&)> run;
  };
  const Op ops[] = {
      {"add",
       +1,
       [](Workbench& wb, auto&) {
         wb.add_drop();
         auto* d = wb.findChild<AddDropDialog*>();
         d->item_entry()->setText("屠龙刀");
         d->confirm();
       }},
      {"delete", -2, [](Workbench& wb, auto& d) { wb.select_rows({0, 2}), d.answers = {true}, wb.delete_selected(); }},
      {"duplicate", +2, [](Workbench& wb, auto&) { wb.select_rows({0, 2}), wb._duplicate_selected(); }},
      {"undo", -2, [](Workbench& wb, auto&) { wb.undo_last(); }},
  };
  int expected = drops_everywhere();
  ASSERT_EQ(expected, 8);
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    op.run(*wb_, dlg_);
    settle();
    expected += op.delta;
    ASSERT_EQ(drops_everywhere(), expected);
    EXPECT_EQ(wb_->card("drops")->text(), QString::number(expected));
    EXPECT_TRUE(wb_->tip_label()->text().contains(QString("共 %1 条掉落").arg(expected)))
        << wb_->tip_label()->text().toStdString();
  }
}

QString cell(Workbench& wb, int row, int col) { return wb.table_model()->index(row, col).data().toString(); }

// Clicking a heading sorts the view: ascending, descending, then file order.
// The file keeps its line order, and operations reach the lines shown.
TEST_F(UseTest, HeadingClicksSortTheViewNotTheFile) {
  show_active();
  const auto original = texts(0);
  QHeaderView* h = wb_->table()->header();
  auto click = [&](int column) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
    settle();
  };
  auto shown_odds = [&] {
    std::vector<double> out;
    for (int r = 0; r < wb_->table_model()->rowCount(); ++r) out.push_back(cell(*wb_, r, 2).chopped(1).toDouble());
    return out;
  };
  click(2);  // 概率
  EXPECT_EQ(wb_->sort_column(), 2);
  EXPECT_EQ(shown_odds(), (std::vector<double>{2, 2.5, 3.3333, 5, 10}));
  EXPECT_EQ(texts(0), original);
  click(2);
  EXPECT_EQ(shown_odds(), (std::vector<double>{10, 5, 3.3333, 2.5, 2}));
  click(2);
  EXPECT_EQ(wb_->sort_column(), -1);
  EXPECT_EQ(cell(*wb_, 0, 6), "1/10 金币");
  EXPECT_EQ(cell(*wb_, 4, 6), "1/50 祝福油");

  // Ascending odds: rows 0 and 1 are lines 7 (1/50) and 6 (1/40).
  click(2);
  wb_->select_rows({0, 1});
  EXPECT_EQ(wb_->selected_line_indices(), (std::vector<size_t>{6, 7}));
  wb_->edit_selected();  // the selected line nearest the top of the file
  EXPECT_EQ(wb_->edit_item()->text(), "金币");
  EXPECT_EQ(wb_->edit_den()->text(), "40");
  wb_->edit_item()->clear();
  wb_->edit_count()->clear();
  wb_->edit_den()->setText("99");
  wb_->apply_edit();
  EXPECT_EQ(texts(0)[6], "1/99 金币");
  EXPECT_EQ(texts(0)[7], "1/99 祝福油");
  EXPECT_EQ(texts(0)[0], "1/10 金币");
  // Copies follow the first selected line of the file, in file order reversed.
  wb_->select_rows({0, 1});
  wb_->_duplicate_selected();
  EXPECT_EQ(texts(0), (std::vector<std::string>{"1/10 金币", "; 注释一", "[BOSS]", "1/20 屠龙", "1/30 金条", "; 注释二",
                                                "1/99 金币", "1/99 祝福油", "1/99 金币", "1/99 祝福油"}));
  // Deleting what the view shows at its top removes those very lines.
  wb_->sort_by(DROP_COL_PROB, false);  // 1/10 金币 (line 0) and 1/20 屠龙 (line 3) first
  wb_->select_rows({0, 1});
  dlg_.answers = {true};
  wb_->delete_selected();
  EXPECT_EQ(texts(0), (std::vector<std::string>{"; 注释一", "[BOSS]", "1/30 金条", "; 注释二", "1/99 金币",
                                                "1/99 祝福油", "1/99 金币", "1/99 祝福油"}));
  // Saved in the file's own order, not the view's.
  wb_->save_current();
  EXPECT_EQ(test::file_bytes(dir_.file("a祖玛卫士.txt")),
            encode_gbk("; 注释一\r\n[BOSS]\r\n1/30 金条\r\n; 注释二\r\n1/99 金币\r\n1/99 祝福油\r\n1/99 金币\r\n1/99 祝福油\r\n"));
}

// Delete deletes the selected rows after the usual question, but only from
// the table: in a text field it deletes a character.
TEST_F(UseTest, DeleteKeyDeletesSelectedRowsFromTheTable) {
  show_active();
  wb_->table()->setFocus();
  wb_->select_rows({0, 2});
  dlg_.answers = {false};
  QTest::keyClick(wb_->table(), Qt::Key_Delete);
  ASSERT_EQ(dlg_.last()->kind, "ask");
  EXPECT_EQ(dlg_.last()->text, "确定删除选中的 2 条掉落？");
  EXPECT_EQ(texts(0).size(), 8u);  // answered no
  dlg_.answers = {true};
  QTest::keyClick(wb_->table(), Qt::Key_Delete);
  EXPECT_EQ(texts(0), (std::vector<std::string>{"; 注释一", "[BOSS]", "1/20 屠龙", "; 注释二", "1/40 金币", "1/50 祝福油"}));
  const size_t asked = dlg_.shown.size();
  wb_->select_rows({0});
  wb_->edit_item()->setFocus();
  wb_->edit_item()->setText("abc");
  wb_->edit_item()->setCursorPosition(0);
  QTest::keyClick(wb_->edit_item(), Qt::Key_Delete);
  EXPECT_EQ(wb_->edit_item()->text(), "bc");
  EXPECT_EQ(dlg_.shown.size(), asked);
  EXPECT_EQ(texts(0).size(), 6u);
}

// Ctrl+S saves the current file; Ctrl+F puts the cursor in the item search.
TEST_F(UseTest, CtrlSSavesAndCtrlFFindsFromAnywhereInTheWindow) {
  show_active();
  wb_->select_rows({0});
  wb_->_quick_prob(100);
  wb_->edit_count()->setFocus();
  QTest::keyClick(wb_->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(dlg_.last()->kind, "info");
  EXPECT_EQ(dlg_.last()->text, "已保存 " + dir_.file("a祖玛卫士.txt") + "\n原文件已备份为 .bak");
  EXPECT_EQ(test::file_bytes(dir_.file("a祖玛卫士.txt")).substr(0, 10), encode_gbk("1/100 金币"));
  EXPECT_FALSE(wb_->state().is_dirty(0));
  wb_->item_filter()->setText("屠");
  QTest::keyClick(wb_->windowHandle(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), wb_->item_filter());
  EXPECT_EQ(wb_->item_filter()->selectedText(), "屠");  // typing replaces the old search
}

// The add, keyword and scheme dialogs start in their first field and Enter
// does what their main button does.
TEST_F(UseTest, DialogsStartInTheirFirstFieldAndEnterConfirms) {
  wb_->add_drop();
  auto* add = wb_->findChild<AddDropDialog*>();
  ASSERT_TRUE(add);
  EXPECT_EQ(add->focusWidget(), add->item_entry());
  add->item_entry()->setText("屠龙刀");
  QTest::keyClick(add->item_entry(), Qt::Key_Return);
  EXPECT_EQ(texts(0).back(), "1/100 屠龙刀 1");
  settle();
  EXPECT_FALSE(wb_->findChild<AddDropDialog*>());  // closed after adding

  wb_->keyword_adjust();
  auto* kw = wb_->findChild<KeywordDialog*>();
  ASSERT_TRUE(kw);
  EXPECT_EQ(kw->focusWidget(), kw->keyword_entry());
  EXPECT_EQ(kw->keyword_entry()->selectedText(), "圣战");
  kw->keyword_entry()->setText("祝福");
  kw->value_entry()->setText("2");
  dlg_.answers = {true};
  QTest::keyClick(kw->keyword_entry(), Qt::Key_Enter);
  EXPECT_EQ(texts(0)[7], "1/25 祝福油");
  settle();

  wb_->open_scheme();
  auto* scheme = wb_->findChild<SchemeDialog*>();
  ASSERT_TRUE(scheme);
  EXPECT_EQ(scheme->focusWidget(), scheme->scheme_radios()[0]);
  const size_t before = dlg_.shown.size();
  dlg_.answers = {false};
  QTest::keyClick(scheme->scheme_radios()[0], Qt::Key_Return);
  ASSERT_EQ(dlg_.shown.size(), before + 1);
  EXPECT_EQ(dlg_.last()->kind, "ask");
  EXPECT_TRUE(QString::fromStdString(dlg_.last()->text).startsWith("将按方案「平衡服（推荐）」智能调整 1 个文件"));
}

// Showing the suggestions moves none of the edit row and stays inside the window.
TEST_F(UseTest, SuggestionsMoveNothing) {
  show_active();
  auto place = [&](QWidget* w) { return QRect(w->mapTo(wb_.get(), QPoint(0, 0)), w->size()); };
  std::vector<QWidget*> row = {wb_->edit_item(), wb_->edit_den(), wb_->edit_count(), wb_->table()};
  for (HoverButton* b : wb_->centralWidget()->findChildren<HoverButton*>()) {
    if (b->text() == "应用修改" || b->text() == "删除选中" || b->text() == "新增掉落") row.push_back(b);
  }
  ASSERT_EQ(row.size(), 7u);
  std::vector<QRect> before;
  for (QWidget* w : row) before.push_back(place(w));
  wb_->edit_item()->setFocus();
  QTest::sendKeyEvent(QTest::Click, wb_->edit_item(), Qt::Key_unknown, QString("金"), Qt::NoModifier);
  settle();
  ASSERT_TRUE(wb_->suggest_list()->isVisible());
  EXPECT_EQ(wb_->suggest_list()->count(), 3);
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(place(row[i]), before[i]) << i;
  const QRect list = place(wb_->suggest_list());
  EXPECT_TRUE(place(wb_->centralWidget()).contains(list));
  EXPECT_FALSE(list.intersects(place(wb_->edit_item())));
  wb_->_pick_suggest("金条");
  EXPECT_FALSE(wb_->suggest_list()->isVisible());
}

// A folder or a drop file named on the command line opens like a choice in the choosers.
TEST_F(UseTest, OpensAFolderOrAFileByName) {
  Workbench wb(dlg_);
  wb.open_path(QString::fromStdString(dir_.path().string()));
  EXPECT_EQ(wb.state().files().size(), 3u);
  EXPECT_EQ(wb.state().last_dir(), dir_.path().string());
  wb.open_path(QString::fromStdString(dir_.file("c祖玛教主.txt")));
  ASSERT_EQ(wb.state().files().size(), 1u);
  EXPECT_EQ(wb.status_label()->text(), "已载入单个文件：c祖玛教主.txt（1 条掉落）");
  wb.open_path(QString::fromStdString(dir_.file("无此文件.txt")));
  ASSERT_EQ(dlg_.last()->kind, "error");
  EXPECT_EQ(dlg_.last()->text, "读取失败：" + dir_.file("无此文件.txt") + "\n原因：文件或目录不存在");
  EXPECT_EQ(wb.state().files().size(), 1u);
}

}  // namespace
}  // namespace lzk
