// The merge window driven like an operator, with canned dialog answers.
#include "desktop/merge/merge_zone_win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "shell/theme.h"
#include "ui/window_util.h"
#include "support/temp_dir.h"
#include "workbench/scripted_dialogs.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

// fromStdString reads the bytes as UTF-8, which the Chinese folder names and messages need.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Gives a test one folder master (一区), one folder slave (二区) and one database file slave (三区.mdb)
// on disk, plus separate temporary folders for the home and the output. A test builds its window
// as a local with dlg passed in, sets the next canned answer on dlg, calls the window's method and
// reads the result back from dlg, the log or the disk.
class MergeWin : public testing::Test {
 protected:
  // Both variables must point at the temporary home before a window is built: the default output
  // folder the tests expect is 合区数据 under that home.
  void SetUp() override {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.path().c_str(), 1);
    setenv("LANZHOU_HOME", home_.path().c_str(), 1);
    apply_theme("light");
    master_ = zones_.path() / "一区";
    fs::create_directories(master_ / "Mir200" / "Envir");
    fs::create_directories(master_ / "DBServer");
    // This file lies one level down, in DBServer, and is the one database file the scan of the
    // master reports.
    write_bytes((master_ / "DBServer" / "Hum.db").string(), "players");
    slave_ = zones_.path() / "二区";
    fs::create_directories(slave_);
    write_bytes((slave_ / "Hum.db").string(), "slave players");
    db_ = (zones_.path() / "三区.mdb").string();
    write_bytes(db_, "mdb");
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    unsetenv("LANZHOU_HOME");
  }
  // The log's messages without their times.
  std::vector<std::string> messages(const MergeZoneProWin& w) const {
    std::vector<std::string> out;
    const std::string log = w.log_text();
    size_t start = 0;
    // The walk relies on the log ending in a newline, so that end is a real position and end + 1
    // finally reaches log.size().
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      std::string line = log.substr(start, end - start);
      // The prefix is 11 bytes: "[" at 0, eight bytes of time, then "] " at 9 and 10, so the
      // message starts at 11.
      EXPECT_EQ(line.substr(0, 1), "[");
      EXPECT_EQ(line.substr(9, 2), "] ");
      out.push_back(line.substr(11));
      start = end + 1;
    }
    return out;
  }
  // An answer has to be on dlg before the call that opens the chooser. The order of the adds
  // matters too: the folder becomes 从库1 and the database file 从库2 in the backup. The output folder
  // lies outside the zones, because one inside the master is refused.
  void choose_zones(MergeZoneProWin& w) {
    dlg.next_dir = q(master_.string());
    w.choose_master_dir();
    dlg.next_dir = q(slave_.string());
    w.add_slave_dir();
    dlg.next_file = q(db_);
    w.add_slave_db();
    w.output_entry()->setText(q((out_.path() / "合区数据").string()));
  }

  std::string old_home_;
  TempDir home_, zones_, out_;
  fs::path master_, slave_;
  std::string db_;
  // The window works on this very object, since answers set after its construction still reach it.
  // As a fixture member it outlives the window, a local of the test body.
  test::ScriptedDialogs dlg;
};

TEST_F(MergeWin, OpensReadyWithTheDefaults) {
  MergeZoneProWin w(nullptr, dlg);
  EXPECT_EQ(w.windowTitle(), "专业版合区工具 - 主库从库数据合并");
  // Before any action the log holds exactly the opening lines.
  EXPECT_EQ(messages(w), merge_ready_lines());
  EXPECT_EQ(w.output_entry()->text().toStdString(), (home_.path() / "合区数据").string());
  EXPECT_EQ(w.master_info()->text(), "未选择主库");
  EXPECT_TRUE(w.master_entry()->isReadOnly());
  for (size_t i = 0; i < MERGE_KINDS.size(); ++i) EXPECT_TRUE(w.kind_box(i)->isChecked()) << i;
  EXPECT_EQ(w.id_combo()->currentText(), "从库ID加前缀（推荐）");
  EXPECT_EQ(w.role_combo()->count(), 4);
  EXPECT_EQ(w.guild_combo()->currentText(), "从库行会名加后缀（推荐）");
  EXPECT_EQ(w.zone_entry()->text(), "2区");
  EXPECT_TRUE(w.notice()->text().contains("不修改任何游戏数据"));
  EXPECT_TRUE(w.log_view()->isReadOnly());
}

TEST_F(MergeWin, ChoosingZonesFillsTheStepsAndTheLog) {
  MergeZoneProWin w(nullptr, dlg);
  // A database master: its name, and no log line.
  dlg.next_file = q(db_);
  w.choose_master_db();
  EXPECT_EQ(w.master_info()->text(), "已选择主库数据库文件：三区.mdb");
  // Still the two opening lines.
  EXPECT_EQ(messages(w).size(), 2u);
  EXPECT_EQ(dlg.last()->title, "选择主库数据库文件");
  EXPECT_EQ(dlg.last()->text, "数据库文件 (*.db *.mdb *.accdb);;所有文件 (*)");
  // A folder master is scanned and logged.
  dlg.next_dir = q(master_.string());
  w.choose_master_dir();
  EXPECT_EQ(w.master_entry()->text().toStdString(), master_.string());
  // The one database file is DBServer/Hum.db, and the two folders are those made in SetUp.
  EXPECT_EQ(w.master_info()->text(), "主库信息：数据库文件：1个 | Mir200目录：存在 | Envir目录：存在");
  EXPECT_EQ(messages(w).back(), "主库信息：数据库文件：1个 | Mir200目录：存在 | Envir目录：存在");
  // Slaves: one of each kind, then the same again from either dialog.
  dlg.next_dir = q(slave_.string());
  w.add_slave_dir();
  dlg.next_file = q(db_);
  w.add_slave_db();
  // Taken after both slaves are in, so the two repeated adds below must leave this count as it is.
  const size_t lines = messages(w).size();
  // The same folder spelled with a trailing slash must count as a duplicate.
  dlg.next_dir = q(slave_.string() + "/");
  w.add_slave_dir();
  // Here the folder's path comes back from the file chooser: duplicates are matched across both
  // kinds of slave, not just within one.
  dlg.next_file = q(slave_.string());
  w.add_slave_db();
  EXPECT_EQ(messages(w).size(), lines);
  ASSERT_EQ(w.slave_list()->count(), 2);
  EXPECT_EQ(w.slave_list()->item(0)->text().toStdString(), "[目录] " + slave_.string());
  EXPECT_EQ(w.slave_list()->item(1)->text().toStdString(), "[数据库] " + db_);
  // The last two entries come from the two successful adds, which also shows that the repeats
  // logged nothing after them.
  EXPECT_EQ(messages(w)[lines - 2], "已添加从库：" + slave_.string());
  EXPECT_EQ(messages(w)[lines - 1], "已添加从库数据库：" + db_);
  // Removing needs a selection.
  w.remove_selected_slave();
  EXPECT_EQ(w.slave_list()->count(), 2);
  w.slave_list()->setCurrentRow(0);
  w.remove_selected_slave();
  EXPECT_EQ(w.slave_list()->count(), 1);
  EXPECT_EQ(messages(w).back(), "已删除从库：" + slave_.string());
  // The plan holds the bare path, without the [数据库] tag that the list shows.
  EXPECT_EQ(w.plan().slaves, std::vector<std::string>{db_});
  // A cancelled chooser changes nothing.
  dlg.next_dir.clear();
  w.choose_output();
  EXPECT_EQ(w.output_entry()->text().toStdString(), (home_.path() / "合区数据").string());
}

// Supplies one requirement at a time, so each message shows which check comes next: the master,
// then a slave, then the output folder.
TEST_F(MergeWin, ActionsCheckFirst) {
  MergeZoneProWin w(nullptr, dlg);
  w.backup();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_EQ(dlg.last()->title, "错误");
  EXPECT_EQ(dlg.last()->text, "请先选择主库！");
  dlg.next_dir = q(master_.string());
  w.choose_master_dir();
  w.preview();
  EXPECT_EQ(dlg.last()->text, "请至少添加一个从库！");
  dlg.next_dir = q(slave_.string());
  w.add_slave_dir();
  // Blanks alone count as no folder.
  w.output_entry()->setText("   ");
  w.run();
  EXPECT_EQ(dlg.last()->text, "请选择合区后数据保存目录！");
  // The refused run must stop before its confirmation question.
  EXPECT_EQ(dlg.count("ask"), 0);
  // The output field is still blank here, so a preview must not depend on it.
  w.preview();
  EXPECT_EQ(dlg.last()->title, "预览完成");
  EXPECT_EQ(messages(w).back(), "✅ 预览完成，可以执行合区！");
}

TEST_F(MergeWin, BackupRunAndExport) {
  MergeZoneProWin w(nullptr, dlg);
  choose_zones(w);
  // This and the role choice below are changed from their defaults so that their effect can be
  // found in the summary and the log.
  w.kind_box(GUILD_KIND)->setChecked(false);
  w.role_combo()->setCurrentIndex(1);
  w.backup();
  ASSERT_EQ(dlg.last()->title, "备份完成") << dlg.last()->text;
  const fs::path out = out_.path() / "合区数据";
  // The backup makes a single folder under the output folder, and its name is read from disk
  // because the test doesn't know it beforehand.
  ASSERT_EQ(names_in(out).size(), 1u);
  const fs::path backup = out / *names_in(out).begin();
  // The copies keep the zone's own folder name under 主库 or 从库N, with N counted in the order the
  // slaves were added.
  EXPECT_EQ(file_bytes((backup / "主库" / "一区" / "DBServer" / "Hum.db").string()), "players");
  EXPECT_EQ(file_bytes((backup / "从库1" / "二区" / "Hum.db").string()), "slave players");
  EXPECT_EQ(file_bytes((backup / "从库2" / "三区.mdb").string()), "mdb");

  // Saying no to the question runs nothing.
  dlg.answers = {false};
  w.run();
  EXPECT_EQ(dlg.last()->title, "确认合区");
  // Still the backup alone; the accepted run below adds a second folder.
  EXPECT_EQ(names_in(out).size(), 1u);
  dlg.answers = {true};
  w.run();
  EXPECT_EQ(dlg.last()->title, "合区完成");
  ASSERT_EQ(names_in(out).size(), 2u);
  fs::path result;
  // Backup and result lie side by side, so the result is picked by its prefix.
  for (const auto& n : names_in(out)) {
    if (n.starts_with("合区结果_")) result = out / n;
  }
  const std::string summary = file_bytes((result / "合区结果说明.txt").string());
  EXPECT_NE(summary.find("  角色名重名：保留等级高的角色\n"), std::string::npos);
  EXPECT_EQ(summary.find("  - 行会数据\n"), std::string::npos);
  EXPECT_TRUE(summary.ends_with("合区状态：成功\n" + std::string(MERGE_NOTICE) + "\n"));
  const auto m = messages(w);
  // The skipped step is logged once per slave, and there are two slaves.
  EXPECT_EQ(std::count(m.begin(), m.end(), "  [5/6] 跳过行会数据合并"), 2);

  // The report holds the log as it was when exported.
  const std::string log_then = w.log_text();
  dlg.next_save = q((out_.path() / "合区报告.txt").string());
  w.export_report();
  EXPECT_EQ(dlg.last()->title, "导出成功");
  const std::string report = file_bytes((out_.path() / "合区报告.txt").string());
  EXPECT_TRUE(report.starts_with("传奇合区报告\n" + std::string(50, '=') + "\n导出时间：")) << report.substr(0, 80);
  EXPECT_TRUE(report.ends_with("\n\n" + log_then + "\n"));
  EXPECT_EQ(messages(w).back(), "✅ 合区报告已导出：" + (out_.path() / "合区报告.txt").string());
}

TEST_F(MergeWin, AFailedBackupIsAnError) {
  MergeZoneProWin w(nullptr, dlg);
  choose_zones(w);
  // The folder goes after it was chosen, so the window holds a path that was valid when added and
  // the failure arises in the backup itself.
  fs::remove_all(slave_);
  w.backup();
  EXPECT_EQ(dlg.last()->kind, "error");
  EXPECT_TRUE(dlg.last()->text.starts_with("从库1数据备份失败：")) << dlg.last()->text;
  EXPECT_TRUE(messages(w).back().starts_with("❌ 从库1数据备份失败：")) << messages(w).back();
  // An output folder inside the master is refused before anything is made.
  w.output_entry()->setText(q((master_ / "合区数据").string()));
  w.backup();
  EXPECT_TRUE(dlg.last()->text.starts_with("保存目录不能位于主库或从库目录之内")) << dlg.last()->text;
  EXPECT_FALSE(fs::exists(master_ / "合区数据"));
}

// The window in both themes, as PNGs to look at.
TEST(Screens, MergeWindowBothThemes) {
  // Works without the fixture, so it makes its own folders and sets LANZHOU_HOME itself.
  TempDir home, zones;
  setenv("LANZHOU_HOME", home.path().c_str(), 1);
  fs::create_directories(zones.path() / "一区" / "Mir200" / "Envir");
  fs::create_directories(zones.path() / "二区");
  // Saving a picture does not create missing folders.
  QDir().mkpath(LZK_SCREEN_DIR);
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    apply_app_style();
    test::ScriptedDialogs dlg;
    MergeZoneProWin w(nullptr, dlg);
    dlg.next_dir = q((zones.path() / "一区").string());
    w.choose_master_dir();
    dlg.next_dir = q((zones.path() / "二区").string());
    w.add_slave_dir();
    // This path is never created by the test; the add takes it as text for the list.
    dlg.next_file = "/srv/三区/DBServer/Hum.mdb";
    w.add_slave_db();
    w.preview();
    w.resize(1050, 780);
    w.show();
    // Layout and painting run from the event queue, so it is drained before the grab; the scroll
    // further down needs the same.
    QApplication::processEvents();
    const QString path = QString("%1/merge_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(w.grab().save(path));
    // A floor of 20000 bytes is the only check on what the picture holds.
    EXPECT_GT(QFileInfo(path).size(), 20000);
    // The lower half: the actions and the log.
    w.content_area()->ensureWidgetVisible(w.log_view());
    QApplication::processEvents();
    const QString lower = QString("%1/merge_log_%2.png").arg(LZK_SCREEN_DIR, theme);
    ASSERT_TRUE(w.grab().save(lower));
  }
  apply_theme("light");
  unsetenv("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
