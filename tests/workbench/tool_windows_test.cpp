// The tool windows driven like an operator: diagnosis → repair → undo, a
// restore with its .pre_restore copy, the analysis panel, the advanced
// adjustment and the scheme manager.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTextDocument>
#include <QScrollBar>

#include "shell/theme.h"
#include "ui/hover_button.h"
#include "base/text_codec.h"
#include "core/drop_groups.h"
#include "core/test_util.h"
#include "workbench/scripted_dialogs.h"
#include "desktop/fakeplayers/fake_player_win.h"
#include "desktop/versions/version_manager_win.h"
#include "desktop/scripts/script_editor_win.h"
#include "versions/version_manager.h"
#include "app/registry_writer.h"
#include "desktop/workbench/tool_windows.h"
#include "desktop/workbench/workbench.h"
#include "desktop/workbench/workbench_models.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Drives the tool windows through a real Workbench over a temporary folder of drop files. A test
// writes GBK files, loads the folder, opens a window with the matching Workbench method and calls
// that window's own methods in place of clicks. Replies must be queued in dlg before the call that
// asks for them; the outcome is then read from the recorded dialogs, the models and labels, and
// the bytes on disk. The Screens tests at the end do without the fixture, prepare their own
// folders and save pictures.
class ToolWindows : public testing::Test {
 protected:
  // Runs before a test body builds its Workbench, so the program's home is a fresh temporary
  // folder and schemes saved by one test do not turn up in another.
  void SetUp() override {
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
  }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  // Source literals are UTF-8 while the drop files are read as GBK, hence the conversion. Line
  // ends go through as given, so tests spell out \r\n.
  void write(const std::string& name, const std::string& utf8) { write_bytes(dir_.file(name), encode_gbk(utf8)); }
  void load(Workbench& wb) {
    wb.load_dir(QString::fromStdString(dir_.path().string()));
    // A fatal assertion leaves just this helper; the calling test carries on after it.
    ASSERT_FALSE(wb.state().files().empty());
  }
  TempDir home_, dir_;
  test::ScriptedDialogs dlg;
};

TEST_F(ToolWindows, DiagnoseRepairThenUndo) {
  // Five lines with three kinds of trouble: one item listed three times, a zero denominator, and a
  // certain drop of ten.
  write("祖玛卫士.txt", "1/100 金币 1\r\n1/50 金币 2\r\n1/50 金币 3\r\n1/0 布衣\r\n1/1 太阳水 10\r\n");
  Workbench wb(dlg);
  // With no file loaded there is no window to return, and the user gets a message instead.
  EXPECT_EQ(wb.smart_diagnose(), nullptr);
  EXPECT_EQ(dlg.last()->text, "请先打开爆率文件");
  load(wb);
  DiagnoseWin* win = wb.smart_diagnose();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->repair_button()->isEnabled());
  const QString report = win->text()->toPlainText();
  EXPECT_TRUE(report.contains("⚠ 重复掉落：金币（1/100、1/50、1/50）")) << report.toStdString();
  EXPECT_TRUE(report.contains("⚠ 必掉且数量大：太阳水 ×10"));

  dlg.answers = {false};
  win->auto_fix();  // declined: nothing changes
  EXPECT_EQ(dlg.last()->title, "确认一键修复");
  // Declining leaves the five lines in place, so the second auto_fix() below starts from the same
  // content.
  EXPECT_EQ(wb.state().files()[0].lines.size(), 5u);

  dlg.answers = {true};
  win->auto_fix();
  EXPECT_EQ(dlg.last()->kind, "info");
  EXPECT_EQ(dlg.last()->title, "修复完成");
  EXPECT_TRUE(win->text()->toPlainText().startsWith("【一键修复完成】"));
  // Three 金币 lines merged into one count as 2, the zero denominator as 1 and the big certain drop
  // as 1: 2 + 1 + 1 = 4.
  EXPECT_TRUE(win->text()->toPlainText().contains("合计修复：4 处问题"));
  EXPECT_EQ(wb.status_label()->text(), "一键修复完成：合并2 / 修复1 / 调整1");
  // Merging is what removes lines: 5 - 2 = 3. The other two repairs change a line and keep it.
  EXPECT_EQ(wb.table_model()->rowCount(), 3);
  EXPECT_TRUE(wb.state().is_dirty(0));

  // A single undo takes back the merge, the fix and the adjustment together, and the table follows
  // the state.
  wb.undo_last();
  EXPECT_EQ(wb.state().files()[0].lines.size(), 5u);
  EXPECT_EQ(wb.table_model()->rowCount(), 5);
  win->close();
}

TEST_F(ToolWindows, RepairButtonStaysOffForABigCertainDropAlone) {
  // The repair above counts one adjustment beside its merges and its zero fix, yet a file holding
  // nothing but the 1/1 line with ten pieces leaves the button off.
  write("a.txt", "1/1 太阳水 10\r\n");
  Workbench wb(dlg);
  load(wb);
  DiagnoseWin* win = wb.smart_diagnose();
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->repair_button()->isEnabled());
  win->close();
}

TEST_F(ToolWindows, RestoreKeepsThePreviousStateAndAsksAboutUnsavedEdits) {
  write("祖玛卫士.txt", "1/10 金币\r\n");
  Workbench wb(dlg);
  EXPECT_EQ(wb.restore_backup(), nullptr);  // nothing loaded, no backups
  load(wb);
  // Loading alone is not enough: without a .bak in the folder there is still no window.
  EXPECT_EQ(wb.restore_backup(), nullptr);
  EXPECT_EQ(dlg.last()->text, "未发现 .bak 备份文件\n（每次保存前都会自动生成备份）");
  // A save leaves the .bak; then the file changes on disk.
  wb.state().select(0);
  // The edit has two steps, changing the line and then reporting it with content_changed(), before
  // the save writes it out.
  wb.state().edit_file(0).lines[0].set_odds(1, 20);
  wb.state().content_changed(size_t{0});
  wb.save_current();
  const std::string path = dir_.file("祖玛卫士.txt");
  // The .bak holds the bytes from before the save, 1/10, while the file itself now says 1/20.
  ASSERT_EQ(file_bytes(path + ".bak"), encode_gbk("1/10 金币\r\n"));

  BackupRestoreWin* win = wb.restore_backup();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(win->list()->count(), 1);
  EXPECT_TRUE(win->list()->item(0)->text().endsWith("]  祖玛卫士.txt"));
  // Opening the window selects no row by itself, so this call must leave the file at 1/20.
  win->restore_selected();  // no row chosen: nothing happens
  EXPECT_EQ(file_bytes(path), encode_gbk("1/20 金币\r\n"));

  // Unsaved edits of the file: the question comes first; cancelling stops.
  wb.state().edit_file(0).lines[0].set_odds(1, 30);
  wb.state().content_changed(size_t{0});
  win->list()->setCurrentRow(0);
  dlg.save_answers = {Dialogs::SaveChoice::Cancel};
  win->restore_selected();
  EXPECT_EQ(dlg.last()->kind, "ask_save");
  // Cancel has to take effect before the disk is touched, so the file still reads 1/20.
  EXPECT_EQ(file_bytes(path), encode_gbk("1/20 金币\r\n"));

  dlg.save_answers = {Dialogs::SaveChoice::Discard};
  win->restore_selected();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(dlg.last()->text, "已还原 " + path);
  EXPECT_EQ(file_bytes(path), encode_gbk("1/10 金币\r\n"));
  // The safety copy is taken from the disk, 1/20, and not from the discarded edit in memory, 1/30.
  EXPECT_EQ(file_bytes(path + ".pre_restore"), encode_gbk("1/20 金币\r\n"));
  // The open file is read again after the restore. Otherwise memory would keep 1/30 and a later
  // save would overwrite the restored content.
  EXPECT_EQ(wb.state().files()[0].lines[0].den(), 10);
  EXPECT_FALSE(wb.state().is_dirty(0));
  EXPECT_EQ(wb.status_label()->text(), "已还原：祖玛卫士.txt（当前状态已备份为 .pre_restore）");
}

TEST_F(ToolWindows, RestoreOfAVanishedFileShowsTheError) {
  write("a.txt", "1/10 金币\r\n");
  write_bytes(dir_.file("a.txt.bak"), "1/5 x\r\n");
  Workbench wb(dlg);
  load(wb);
  BackupRestoreWin* win = wb.restore_backup();
  ASSERT_NE(win, nullptr);
  // Removed after the window was opened, so the list still offers the backup and the failure comes
  // from the restore itself.
  std::filesystem::remove(dir_.file("a.txt"));
  win->list()->setCurrentRow(0);
  win->restore_selected();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->title, "错误");
  EXPECT_EQ(dlg.last()->text, "原文件不存在：" + dir_.file("a.txt"));
  // A failed restore must not bring the missing file back from its backup.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a.txt")));
  win->close();
}

TEST_F(ToolWindows, RestoreSearchesAndRestoresSeveralAtOnce) {
  write("祖玛卫士.txt", "1/10 金币\r\n");
  write("沃玛卫士.txt", "1/20 金币\r\n");
  write("骷髅.txt", "1/30 金币\r\n");
  for (const char* n : {"祖玛卫士.txt", "沃玛卫士.txt", "骷髅.txt"}) {
    // The backups share 1/99, which none of the three files contains, so a restored file is known
    // by its content.
    write_bytes(dir_.file(std::string(n) + ".bak"), encode_gbk("1/99 金币\r\n"));
  }
  Workbench wb(dlg);
  load(wb);
  BackupRestoreWin* win = wb.restore_backup();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(win->list()->count(), 3);
  auto shown = [&] {
    int n = 0;
    // Filtering hides rows and leaves them in the list, so count() would still say 3; the visible
    // ones have to be counted one by one.
    for (int i = 0; i < win->list()->count(); ++i) n += win->list()->item(i)->isHidden() ? 0 : 1;
    return n;
  };
  win->search()->setText("卫士");
  EXPECT_EQ(shown(), 2);
  win->list()->selectAll();
  // 骷髅 is hidden by the search: select-all must not restore it.
  win->restore_selected();
  EXPECT_EQ(dlg.last()->title, "完成");
  // Several files get a summary with a count, where a single restore names its path.
  EXPECT_EQ(dlg.last()->text, "已还原 2 个文件\n每个文件的还原前状态已保存为 .pre_restore");
  EXPECT_EQ(file_bytes(dir_.file("祖玛卫士.txt")), encode_gbk("1/99 金币\r\n"));
  EXPECT_EQ(file_bytes(dir_.file("沃玛卫士.txt")), encode_gbk("1/99 金币\r\n"));
  EXPECT_EQ(file_bytes(dir_.file("祖玛卫士.txt.pre_restore")), encode_gbk("1/10 金币\r\n"));
  EXPECT_EQ(file_bytes(dir_.file("沃玛卫士.txt.pre_restore")), encode_gbk("1/20 金币\r\n"));
  EXPECT_EQ(file_bytes(dir_.file("骷髅.txt")), encode_gbk("1/30 金币\r\n"));
  // No safety copy either: the hidden file was left out completely, not copied and then skipped.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("骷髅.txt.pre_restore")));
  EXPECT_EQ(wb.status_label()->text(), "已还原 2 个文件（当前状态已备份为 .pre_restore）");

  // One of several fails: the others are restored and the failure is named.
  BackupRestoreWin* again = wb.restore_backup();
  ASSERT_NE(again, nullptr);
  // The backup stays while its original goes, so one of the three selected restores must fail.
  std::filesystem::remove(dir_.file("骷髅.txt"));
  again->list()->selectAll();
  again->restore_selected();
  EXPECT_EQ(dlg.last()->kind, "error");
  // The count of 2 also shows that the first restore left the .bak files in place, since the same
  // two are restored from them again.
  EXPECT_TRUE(QString::fromStdString(dlg.last()->text).startsWith("已还原 2 个文件，1 个失败："));
  EXPECT_NE(dlg.last()->text.find("原文件不存在：" + dir_.file("骷髅.txt")), std::string::npos);
  again->close();
}

TEST_F(ToolWindows, ReportOfTheShownRows) {
  // The top drop needs the numerator: 3/200 is 1.5% and beats 1/100 at 1%, although its
  // denominator is the larger one.
  write("祖玛卫士.txt", "3/200 屠龙\r\n1/100 金币\r\n");
  Workbench wb(dlg);
  EXPECT_EQ(wb.show_report(), nullptr);  // no current file
  EXPECT_EQ(dlg.last()->text, "请先打开爆率文件");
  load(wb);
  wb.state().select(0);
  // The report works on the rows the table shows, so the table is filled for the chosen file
  // first.
  wb._refresh_table();
  TextReportWin* win = wb.show_report();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->text()->toPlainText().contains("最高爆率：屠龙  3/200（1.5000%）"));
  win->close();
  // The filter matches no row. A file is still open, so the message is about missing data and not
  // about opening a file.
  wb.item_filter()->setText("没有");
  EXPECT_EQ(wb.show_report(), nullptr);
  EXPECT_EQ(dlg.last()->text, "当前没有掉落数据");
}

TEST_F(ToolWindows, AnalysisPanelFillsAndRefreshes) {
  // Twenty files, 怪100 to 怪119, with one line of the same item each, at odds from 1/2 to 1/21.
  for (int i = 0; i < 20; ++i) write("怪" + std::to_string(100 + i) + ".txt", "1/" + std::to_string(i + 2) + " 金币\r\n");
  Workbench wb(dlg);
  EXPECT_EQ(wb.open_analysis(), nullptr);
  load(wb);
  SmartAnalysisWin* win = wb.open_analysis();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->score_label()->text(), "50");  // all output is currency
  EXPECT_EQ(win->risk_label()->text(), "通胀风险：高");
  // The monster table stops at 15 of the 20 files, while the item table has one row because they
  // share a single item.
  EXPECT_EQ(win->monster_table()->topLevelItemCount(), 15);
  EXPECT_EQ(win->item_table()->topLevelItemCount(), 1);
  EXPECT_TRUE(win->advice()->toPlainText().startsWith("1. 货币类掉落占比 100%"));
  EXPECT_EQ(win->histogram()->toPlainText().split('\n').size(), 7);
  EXPECT_EQ(win->chart()->bands().size(), 6u);
  // The whole histogram is in view, with no scroll bar hiding its bars.
  QApplication::processEvents();
  EXPECT_FALSE(win->histogram()->horizontalScrollBar()->isVisible());
  EXPECT_LE(win->histogram()->document()->idealWidth(), win->histogram()->viewport()->width());
  // and nothing overlaps it: the chart beside it starts after its box.
  EXPECT_LE(win->histogram()->geometry().right(), win->chart()->geometry().left());
  // The panel does not follow changes by itself; 刷新分析 shows them.
  wb.state().edit_file(0).lines[0].set_item("屠龙");
  EXPECT_EQ(win->item_table()->topLevelItemCount(), 1);
  win->refresh();
  EXPECT_EQ(win->item_table()->topLevelItemCount(), 2);
  win->close();
}

TEST_F(ToolWindows, AdvancedAdjustmentReadsFieldsPreviewsAndApplies) {
  write("祖玛卫士.txt", "1/300 祖玛头盔\r\n1/100 太阳水\r\n1/100 金币\r\n");
  Workbench wb(dlg);
  load(wb);
  AdvancedAdjustWin* win = wb.open_advanced();
  ASSERT_NE(win, nullptr);
  win->field("max")->setText("abc");  // unreadable: the default 100
  win->field("normal_monster")->setText("x");
  // Unreadable text falls back field by field: "abc" gives 100 for max and "x" gives 1.0 for the
  // monster kind, while tier[2] keeps 1.5.
  AdvancedConfig c = win->config();
  EXPECT_EQ(c.max_pct, 100);
  EXPECT_EQ(c.kind[2], 1.0);
  EXPECT_EQ(c.tier[2], 1.5);
  win->preview();
  // Two of the three lines would change, and 2 / 3 is shown as 66.7%. The apply below reports the
  // same 2/3.
  EXPECT_TRUE(win->preview_text()->toPlainText().contains("预计调整：2 条（66.7%）"));
  dlg.answers = {true};
  win->apply();
  // apply() shows two dialogs, the question and then the closing message, so the question is
  // second from the end.
  EXPECT_EQ(dlg.shown[dlg.shown.size() - 2].text, "将对 1 个文件执行高级智能调整\n\n继续？");
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_EQ(wb.state().undo().stack().back().desc, "高级智能调整");
  // 1/300 becomes 1/200, as 300 / 1.5 = 200, which agrees with the tier value read above.
  EXPECT_EQ(wb.state().files()[0].lines[0].den(), 200);
  EXPECT_EQ(wb.status_label()->text(), "高级智能调整完成：2/3 条掉落已更新");
}

TEST_F(ToolWindows, SchemeManagerLoadsTunesSavesAndDeletes) {
  write("祖玛卫士.txt", "1/100 金币\r\n1/100 布衣\r\n");
  Workbench wb(dlg);
  load(wb);
  SchemeManagerWin* win = wb.open_scheme_manager();
  ASSERT_NE(win, nullptr);
  // With no scheme file in the fresh home the list holds just the built-in schemes.
  ASSERT_EQ(win->list()->count(), static_cast<int>(SCHEMES.size()));
  win->load_scheme();
  EXPECT_EQ(dlg.last()->text, "请先选择一个方案");

  // Selecting fills the tuning fields.
  win->list()->setCurrentRow(3);  // 高爆服
  EXPECT_EQ(win->tune_fields()[1]->text(), "6.0");
  dlg.answers = {true};
  win->load_scheme();
  EXPECT_EQ(wb.state().undo().stack().back().desc, "加载方案：高爆服");
  EXPECT_EQ(dlg.last()->text, "方案「高爆服」已加载\n\n调整掉落：2 / 2 条\n（可按 Ctrl+Z 撤销）");

  // Tuning: «2», «abc», «1.0005», «1», «0.5».
  const char* tune[5] = {"2", "abc", "1.0005", "1", "0.5"};
  for (size_t i = 0; i < 5; ++i) win->tune_fields()[i]->setText(tune[i]);
  dlg.answers = {true};
  // The text that is not a number does not stop the tuning: both lines are still adjusted, as one
  // undo step.
  win->apply_tune();
  EXPECT_EQ(wb.state().undo().stack().back().desc, "方案微调");
  EXPECT_EQ(wb.status_label()->text(), "微调已应用：2/2 条掉落已调整");

  // Saving under a name, then deleting it.
  dlg.texts = {QString("  我的方案 ")};
  win->save_current();
  EXPECT_EQ(dlg.last()->text, "方案「我的方案」已保存");
  ASSERT_EQ(win->list()->count(), static_cast<int>(SCHEMES.size()) + 1);
  EXPECT_EQ(win->list()->item(win->list()->count() - 1)->text(), "[自定义] 我的方案");
  // A scripted nullopt stands for closing the name box, so nothing is saved and the list keeps its
  // length.
  dlg.texts = {std::nullopt};
  win->save_current();  // cancelled
  EXPECT_EQ(win->list()->count(), static_cast<int>(SCHEMES.size()) + 1);
  win->list()->setCurrentRow(0);
  // Row 0 is a built-in scheme and the refusal is the last message. No reply is queued here, so a
  // question would be answered with no.
  win->delete_scheme();
  EXPECT_EQ(dlg.last()->text, "内置方案不可删除");
  // A saved scheme is appended after the built-in ones, which makes the last row the one just
  // created.
  win->list()->setCurrentRow(win->list()->count() - 1);
  dlg.answers = {true};
  win->delete_scheme();
  EXPECT_EQ(dlg.last()->text, "方案「我的方案」已删除");
  // Deleting the last custom scheme leaves the file in place with an empty object.
  EXPECT_EQ(file_bytes(home_.file("custom_schemes.json")), "{}");
  win->close();
}

TEST_F(ToolWindows, SchemeManagerSaysWhenTheSchemeFileCannotBeRead) {
  write("a.txt", "1/100 金币\r\n");
  // Valid JSON but an array, where the scheme file is an object, as the test above leaves it.
  write_bytes(home_.file("custom_schemes.json"), "[1]");
  Workbench wb(dlg);
  load(wb);
  // The window still opens, with a warning, so the built-in schemes stay within reach.
  SchemeManagerWin* win = wb.open_scheme_manager();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(dlg.last()->kind, "warn");
  EXPECT_NE(dlg.last()->text.find("自定义方案文件无法读取"), std::string::npos);
  dlg.texts = {QString("新")};
  // Saving works in spite of the bad file, and its message names a .broken- file.
  win->save_current();
  EXPECT_EQ(dlg.last()->title, "完成");
  EXPECT_NE(dlg.last()->text.find(".broken-"), std::string::npos);
  win->close();
}

TEST_F(ToolWindows, ToolbarButtonsOpenTheWindows) {
  write("祖玛卫士.txt", "1/100 金币\r\n");
  // The backup button needs this file: restore_backup() opens no window when the folder has no
  // .bak.
  write_bytes(dir_.file("祖玛卫士.txt.bak"), "1/50 x\r\n");
  Workbench wb(dlg);
  load(wb);
  for (HoverButton* b : {wb.analysis_button(), wb.advanced_button(), wb.scheme_mgr_button(), wb.diagnose_button(),
                         wb.backup_button(), wb.report_button()}) {
    ASSERT_TRUE(b->isEnabled());
    // Counted afresh before each click, so the check holds whether or not windows closed in
    // earlier rounds are still children of the workbench.
    const int before = static_cast<int>(wb.findChildren<QDialog*>().size());
    b->click();
    QApplication::processEvents();
    auto dialogs = wb.findChildren<QDialog*>();
    ASSERT_EQ(static_cast<int>(dialogs.size()), before + 1) << b->text().toStdString();
    for (QDialog* d : dialogs) d->close();
    QApplication::processEvents();
  }
}

TEST_F(ToolWindows, TheEditorWritesMapsIntoTheCurrentVersion) {
  RegistryVersionWriter writer;
  // No version is registered yet. The same writer finds one further down, so it looks the current
  // version up at the call and not when it is built.
  EXPECT_FALSE(writer.current());  // no version yet
  const std::filesystem::path root = dir_.path() / "srv";
  std::filesystem::create_directories(root / "Mir200" / "Envir");
  write_bytes((root / "Mir200" / "Envir" / "MapInfo.txt").string(), "[0 比奇省] 0\r\n");
  VersionManager m;
  ASSERT_TRUE(m.add_version(root.string()).ok);
  auto target = writer.current();
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->mapinfo.empty());
  Result r = writer.add_map(*target, "3000", "新区", "");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(file_bytes(target->mapinfo).find("3000"), std::string::npos);
  // Adding a map id twice is refused and not written as a second entry.
  EXPECT_FALSE(writer.add_map(*target, "3000", "新区", "").ok);  // the id is there already
  Workbench wb(dlg);
  EXPECT_EQ(wb.card("versions")->text(), "1");  // the dashboard counts the registry's versions
  ScriptEditorWin* ed = wb.open_script_editor();
  ASSERT_NE(ed, nullptr);
  EXPECT_NE(ed->versions(), nullptr);
  ed->close();
  // An import in the version tools shows on the dashboard when the window closes.
  std::filesystem::create_directories(dir_.path() / "srv2" / "Mir200");
  VersionManagerWin* tools = wb.open_version_tools();
  // import_version() asks for a folder through dlg, and this is the folder it will be given.
  dlg.next_dir = QString::fromStdString((dir_.path() / "srv2").string());
  tools->import_version();
  tools->close();
  // Lets the events set off by closing run before the dashboard is read again. It then counts the
  // version added directly and the imported one.
  QApplication::processEvents();
  EXPECT_EQ(wb.card("versions")->text(), "2");
}

TEST_F(ToolWindows, VersionToolsOpenTheFakePlayerWindow) {
  // No folder is loaded in this test: the version tools do not depend on open drop files.
  Workbench wb(dlg);
  VersionManagerWin* tools = wb.open_version_tools();
  ASSERT_NE(tools, nullptr);
  HoverButton* fake = tools->button("🤖 假人系统");
  ASSERT_NE(fake, nullptr);
  ASSERT_TRUE(fake->isEnabled());
  fake->click();
  QApplication::processEvents();
  EXPECT_EQ(wb.findChildren<FakePlayerWin*>().size(), 1);
  // findChildren() searches the whole tree below the workbench, so this reaches the fake player
  // window as well as the version tools.
  for (auto* w : wb.findChildren<QDialog*>()) w->close();
}

TEST_F(ToolWindows, TableMarksGroupMembersAndTheRowMenuSetsTheGroupOdds) {
  write("祖玛卫士.txt", "#CHILD\t1/3\tRANDOM\r\n(\r\n1/1 裁决之杖\r\n1/1 骨玉权杖\r\n)\r\n1/10 金币\r\n");
  Workbench wb(dlg);
  load(wb);
  auto* m = wb.table_model();
  // The header and the brackets get no rows, so the six lines of the file show as three drops.
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->index(0, 1).data().toString(), "[组1] 裁决之杖");
  // The group's odds count in full here: 1/3 for the group, 1/2 for one of its two members, times
  // the line's own 1/1, gives 1/6 or 16.6667%. The odds column still shows the 1/1 as written.
  EXPECT_EQ(m->index(0, 2).data().toString(), "16.6667%");
  EXPECT_EQ(m->index(0, 3).data().toString(), "1/1");
  EXPECT_TRUE(m->index(0, 1).data(Qt::ToolTipRole).toString().contains("#CHILD"));
  EXPECT_EQ(m->index(2, 1).data().toString(), "金币");
  // Any member can stand for its group: the second one is selected, and the header line changes.
  wb.select_rows({1});
  dlg.texts = {QString("1/6")};
  wb._set_group_odds();
  EXPECT_EQ(dlg.last()->kind, "ask_text");
  // lines[0] is the header, as the state keeps the lines the table leaves out. Its tabs and the
  // word RANDOM survive the change.
  EXPECT_EQ(wb.state().files()[0].lines[0].raw(), "#CHILD\t1/6\tRANDOM");
  // 1/6 for the group times 1/2 for the member is 1/12, or 8.3333%.
  EXPECT_EQ(wb.table_model()->index(0, 2).data().toString(), "8.3333%");
  EXPECT_TRUE(wb.state().is_dirty(0));
  wb.select_rows({2});
  wb._set_group_odds();
  EXPECT_EQ(dlg.last()->text, "所选行不在 #CHILD 分组中");
}

// Every tool window in both themes, written as PNGs to look at.
TEST(Screens, ToolWindowsBothThemes) {
  TempDir home, dir;
  // There is no fixture here, so the home folder is set by hand before the first Workbench is
  // built, and unset at the end.
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  // Content that gives the windows something to show: a repeated item, a zero denominator, a big
  // certain drop and a rare item.
  write_bytes(dir.file("祖玛卫士.txt"), encode_gbk("1/100 金币 1\r\n1/50 金币 2\r\n1/0 布衣\r\n1/1 太阳水 10\r\n1/300 祖玛头盔\r\n"));
  write_bytes(dir.file("沃玛教主.txt"), encode_gbk("1/20 金币 500\r\n1/800 裁决之杖\r\n1/3 强效太阳水\r\n"));
  // Without a backup restore_backup() returns null, and the check in the loop would fail.
  write_bytes(dir.file("沃玛教主.txt.bak"), encode_gbk("1/20 金币 500\r\n"));
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    // Declared before the Workbench that uses it, so it is destroyed after it.
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    wb.load_dir(QString::fromStdString(dir.path().string()));
    wb.state().select(0);
    wb._refresh_table();
    // The six windows are opened together in the order listed, before the first picture is taken.
    std::vector<std::pair<QWidget*, QString>> wins = {
        {wb.smart_diagnose(), "diagnose"},   {wb.restore_backup(), "restore"},
        {wb.show_report(), "report"},        {wb.open_analysis(), "analysis"},
        {wb.open_advanced(), "advanced"},    {wb.open_scheme_manager(), "schemes"}};
    for (auto& [w, name] : wins) {
      ASSERT_NE(w, nullptr) << name.toStdString();
      // The adjustment window has no preview text until it is asked for, so the picture would miss
      // it.
      if (auto* adv = qobject_cast<AdvancedAdjustWin*>(w)) adv->preview();
      QApplication::processEvents();
      QString path = QString("%1/%2_%3.png").arg(LZK_SCREEN_DIR, name, theme);
      ASSERT_TRUE(w->grab().save(path));
      // A flat picture compresses to very little, so a small file means that hardly anything was
      // drawn.
      EXPECT_GT(QFileInfo(path).size(), 5000);
      w->close();
    }
  }
  // The theme outlives this test within the process, so the light one is put back for whatever
  // runs next.
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

// The table on a real file with groups, both themes.
TEST(Screens, GroupTableBothThemes) {
  const std::filesystem::path real =
      std::filesystem::path(LZK_REALDATA) / "monitems" / "smartwalle__mirserver180v2";
  // The real files are optional. The skip comes before the environment is changed, so there is
  // nothing to put back.
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real data";
  TempDir home;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  std::string pick;
  for (const auto& e : std::filesystem::directory_iterator(real)) {
    DropFile f(e.path().string());
    try {
      f.load();
    } catch (...) {
      // A file that cannot be loaded is passed over; one bad file must not end the search.
      continue;
    }
    // Directory order is unspecified, so the smallest path with at least two groups is kept. The
    // same file is then pictured on each run over the same data.
    if (find_groups(f).groups.size() >= 2 && (pick.empty() || e.path().string() < pick)) pick = e.path().string();
  }
  // Once the folder exists, finding no file with two groups is a failure and not a skip.
  ASSERT_FALSE(pick.empty());
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    test::ScriptedDialogs dlg;
    Workbench wb(dlg);
    wb.resize(1280, 800);
    wb.show();
    // Opens the chosen file alone instead of loading the folder around it.
    wb.open_path(QString::fromStdString(pick));
    QApplication::processEvents();
    QString path = QString("%1/groups_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(wb.grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 10000);
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
