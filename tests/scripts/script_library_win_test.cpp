// The catalogue window driven like an operator.
#include "desktop/scripts/script_library_win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "shell/theme.h"
#include "ui/window_util.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;

// "gom" finds the first record by its name and the second by its engine, but not the third, so one
// search word exercises both fields.
const ScriptRecords kLib = {
    {"Gom传送", "通用", "功能脚本", "传送到盟重", "[@main]\n#ACT\nMAPMOVE 3 330 330"},
    {"攻沙报名", "GOM", "活动脚本", "沙巴克攻城报名", "[@main]\n#SAY\n报名\\"},
    {"宠物进阶", "GEE", "宠物脚本", "宠物升级", "[@main]"},
};

// Keeps the order shown, so comparing with a literal list also checks the sorting.
QStringList items(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

QStringList rows(const QTreeWidget* t) {
  QStringList out;
  for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(0);
  return out;
}

// Each test gets a fresh fixture, so dlg.last() never sees another test's dialogs; as a member,
// dlg also outlives the window local to the test body.
class LibraryWin : public testing::Test {
 protected:
  void SetUp() override { apply_theme("light"); }
  test::ScriptedDialogs dlg;
};

TEST_F(LibraryWin, OpensWithTheWholeCatalogue) {
  ScriptLibraryWin w(nullptr, dlg);
  EXPECT_EQ(w.windowTitle(), "传奇脚本大全");
  EXPECT_EQ(w.tree()->topLevelItemCount(), static_cast<int>(SCRIPT_LIBRARY.size()));
  EXPECT_EQ(w.list_heading()->text(), QString("脚本列表（%1个）").arg(SCRIPT_LIBRARY.size()));
  EXPECT_EQ(w.title_line()->text(), "请选择左侧脚本查看详情");
  EXPECT_EQ(w.content_view()->toPlainText(), "选择左侧脚本后，这里将显示脚本内容...");
  EXPECT_EQ(items(w.engine_combo()), (QStringList{"全部", "通用"}));
  // "全部" and ten types.
  EXPECT_EQ(items(w.type_combo()).size(), 11);
  EXPECT_EQ(w.tree()->headerItem()->text(1), "引擎");
  EXPECT_EQ(w.content_view()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(w.content_view()->isReadOnly());
}

TEST_F(LibraryWin, AnEmptyCatalogueOpensEmpty) {
  const ScriptRecords none;
  ScriptLibraryWin w(nullptr, dlg, none);
  EXPECT_EQ(w.tree()->topLevelItemCount(), 0);
  EXPECT_EQ(items(w.engine_combo()), QStringList{"全部"});
  EXPECT_EQ(items(w.type_combo()), QStringList{"全部"});
  // Without a row there can be no selection, so copying has to end in the prompt.
  w.copy_script();
  EXPECT_EQ(dlg.last()->title, "提示");
  EXPECT_EQ(dlg.last()->text, "请先选择一个脚本！");
}

TEST_F(LibraryWin, SearchAndFiltersRebuildTheList) {
  ScriptLibraryWin w(nullptr, dlg, kLib);
  EXPECT_EQ(items(w.engine_combo()), (QStringList{"全部", "GEE", "GOM", "通用"}));
  // Setting the text is enough to rebuild the list; no key press or button follows.
  w.search_entry()->setText("gom");
  EXPECT_EQ(rows(w.tree()), (QStringList{"Gom传送", "攻沙报名"}));
  // The title line counts the matches, while the heading above the list keeps the catalogue's
  // total.
  EXPECT_EQ(w.title_line()->text(), "脚本列表（2个）");
  EXPECT_EQ(w.list_heading()->text(), "脚本列表（3个）");
  w.engine_combo()->setCurrentText("GOM");  // its own records and the "通用" ones
  EXPECT_EQ(rows(w.tree()), (QStringList{"Gom传送", "攻沙报名"}));
  w.engine_combo()->setCurrentText("全部");
  // "gom" is still in the search box and the only 宠物脚本 record lacks it, so the two conditions
  // together leave nothing.
  w.type_combo()->setCurrentText("宠物脚本");
  EXPECT_TRUE(rows(w.tree()).isEmpty());
  // Blanks alone count as no search; the type filter still holds and leaves one row.
  w.search_entry()->setText("  ");
  EXPECT_EQ(rows(w.tree()), QStringList{"宠物进阶"});
  w.type_combo()->setCurrentText("全部");
  EXPECT_EQ(rows(w.tree()).size(), 3);
}

TEST_F(LibraryWin, ShowCopyAndSave) {
  ScriptLibraryWin w(nullptr, dlg, kLib);
  w.save_script();
  EXPECT_EQ(dlg.last()->text, "请先选择一个脚本！");
  w.tree()->setCurrentItem(w.tree()->topLevelItem(0));
  EXPECT_EQ(w.title_line()->text(), "Gom传送");
  // Three lines from two line ends: the last line counts without one.
  EXPECT_EQ(w.info_line()->text(), "引擎：通用      类型：功能脚本      行数：3");
  EXPECT_EQ(w.desc_line()->text(), "传送到盟重");
  EXPECT_EQ(w.content_view()->toPlainText(), "[@main]\n#ACT\nMAPMOVE 3 330 330");
  // The shown script stays current when the list changes under it.
  w.search_entry()->setText("宠物");
  // The search for "宠物" drops Gom传送 from the rows, yet copying and saving below still act on it.
  ASSERT_NE(w.current(), nullptr);
  EXPECT_EQ(w.current()->name, "Gom传送");

  // Known old text, so the comparison below passes only if copy_script replaced it.
  QApplication::clipboard()->setText("old");
  w.copy_script();
  EXPECT_EQ(QApplication::clipboard()->text(), "[@main]\n#ACT\nMAPMOVE 3 330 330");
  EXPECT_EQ(dlg.last()->title, "成功");
  EXPECT_EQ(dlg.last()->text, "脚本已复制到剪贴板！");

  TempDir dir;
  // Cancelled: nothing written.
  w.save_script();
  // No next_save is set yet, so the file dialog gives no path; it is still the last dialog, which
  // shows that no success or error message came after it.
  EXPECT_EQ(dlg.last()->title, "保存脚本");
  EXPECT_EQ(dlg.offered_name, "Gom传送.txt");
  EXPECT_EQ(dlg.last()->text, "文本文件 (*.txt);;所有文件 (*)|txt");
  const std::string path = dir.file("out.txt");
  dlg.next_save = QString::fromStdString(path);
  w.save_script();
  EXPECT_EQ(dlg.last()->title, "成功");
  EXPECT_EQ(dlg.last()->text, "脚本已保存到：\n" + path);
  EXPECT_EQ(file_bytes(path), script_file_text(kLib[0], "\n"));
  // A folder cannot be written as a file, which forces the failure branch.
  dlg.next_save = QString::fromStdString(dir.path().string());
  w.save_script();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_TRUE(dlg.last()->text.starts_with("保存失败：")) << dlg.last()->text;
}

TEST(Screens, ScriptLibraryBothThemes) {
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    ScriptLibraryWin w(nullptr, dlg);
    // The window lives on the stack, so Qt must not delete it on close.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1000, 700);
    w.show();
    w.type_combo()->setCurrentText("活动脚本");
    // Picked after the filter is set, because the index counts the filtered rows: this is the
    // third 活动脚本 entry.
    w.tree()->setCurrentItem(w.tree()->topLevelItem(2));
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    const QString path = QString("%1/script_library_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(w.grab().save(path));
    // A rough check that something was drawn: a nearly blank PNG compresses to far less.
    EXPECT_GT(QFileInfo(path).size(), 20000);
  }
  // The theme outlasts the window, so the dark one must not leak into later tests.
  apply_theme("light");
}

}  // namespace
}  // namespace lzk
