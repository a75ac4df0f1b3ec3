// The merge workflow's logic on real folders: the checks and their order,
// slaves without duplicates, the scan, the backup that really copies (and
// fails loudly), the run's records and summary file, and the report.
#include "merge/merge_zone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>

#include "base/tree_copy.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

// 2026-09-10 19:00:05 in the test's time zone (UTC).
std::chrono::system_clock::time_point fixed_time(int second = 5) {
  // tm counts years from 1900 and months from 0, so 8 is September. timegm reads the fields as
  // UTC, whatever TZ holds at the time.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 8;
  tm.tm_mday = 10;
  tm.tm_hour = 19;
  tm.tm_sec = second;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// A clock that stands still makes folder names predictable and puts two runs into the same second,
// which the tests for repeated runs rely on.
MergeClock fixed_clock() {
  return [] { return fixed_time(); };
}

// Every file under a folder with its bytes, for "nothing changed" checks.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Maps each relative path to the file's bytes, an @ and its modification time, so a file
  // rewritten with identical content still shows as changed. Folders without files leave no trace
  // in the map.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      out[e.path().lexically_relative(dir).string()] =
          file_bytes(e.path().string()) + "@" + std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
    }
  }
  return out;
}

class Merge : public testing::Test {
 protected:
  void SetUp() override {
    // Folder names and log stamps are expected in UTC; without this the expected 190005 would
    // depend on the machine's time zone. tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // A version folder as servers have them, and two slaves: a folder and a database file.
    master_ = tmp_.path() / "一区";
    fs::create_directories(master_ / "DBServer");
    fs::create_directories(master_ / "Mir200" / "Envir" / "MonItems");
    // The explicit length of 9 (three binary bytes and the six letters) is needed because the data
    // starts with a zero byte, at which a plain literal would end as an empty string.
    write_bytes((master_ / "DBServer" / "Mir.DB").string(), std::string("\x00\x01\xFFmaster", 9));
    write_bytes((master_ / "DBServer" / "Hum.db").string(), "players");
    write_bytes((master_ / "Mir200" / "Envir" / "MonItems" / "鹿.txt").string(), "1/10 金币 100\r\n");
    slave_dir_ = tmp_.path() / "二区";
    fs::create_directories(slave_dir_ / "DBServer");
    // A large file of 300000 bytes, so that copying is also tried on more than a few bytes.
    write_bytes((slave_dir_ / "DBServer" / "Hum.db").string(), std::string(300000, 'x'));
    slave_db_ = (tmp_.path() / "三区.mdb").string();
    write_bytes(slave_db_, "mdb bytes");
    plan_.master = master_.string();
    plan_.slaves = {slave_dir_.string(), slave_db_};
    plan_.output = (tmp_.path() / "合区数据").string();
  }
  void TearDown() override { unsetenv("TZ"); }

  MergeLog logger() {
    // The callback holds a pointer to the fixture and appends to log_. Nothing clears the log
    // between two runs in one test, so a test that needs only the later lines clears it itself.
    return [this](const std::string& m) { log_.push_back(m); };
  }
  // Matches a whole log line, not a part of it, so the leading spaces of step lines count.
  bool logged(const std::string& m) const { return std::find(log_.begin(), log_.end(), m) != log_.end(); }

  TempDir tmp_;
  fs::path master_, slave_dir_;
  std::string slave_db_;
  MergePlan plan_;
  std::vector<std::string> log_;
};

TEST_F(Merge, ChecksComeInOrderAndOnlyWhereTheyApply) {
  struct Case {
    const char* what;
    std::function<void(MergePlan&)> change;
    MergeAction action;
    const char* expected;  // "" when the plan passes
  };
  // The first and third cases break several rules at once, which fixes the order: master, then
  // slaves, then output folder. An output of spaces or tabs counts as blank, and a preview passes
  // without one.
  const std::vector<Case> cases = {
      {"nothing chosen", [](MergePlan& p) { p = MergePlan{}; p.output = ""; }, MergeAction::Backup, "请先选择主库！"},
      {"no master but slaves", [](MergePlan& p) { p.master.clear(); }, MergeAction::Preview, "请先选择主库！"},
      {"no slave, blank output", [](MergePlan& p) { p.slaves.clear(); p.output = " "; }, MergeAction::Run,
       "请至少添加一个从库！"},
      {"blank output, backup", [](MergePlan& p) { p.output = " \t "; }, MergeAction::Backup, "请选择合区后数据保存目录！"},
      {"blank output, run", [](MergePlan& p) { p.output = ""; }, MergeAction::Run, "请选择合区后数据保存目录！"},
      {"blank output, preview", [](MergePlan& p) { p.output = ""; }, MergeAction::Preview, ""},
      {"all set", [](MergePlan&) {}, MergeAction::Run, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes its own copy, so that no change reaches the next case.
    MergePlan p = plan_;
    c.change(p);
    Result r = check_merge(p, c.action);
    EXPECT_EQ(r.ok, std::string(c.expected).empty());
    EXPECT_EQ(r.message, c.expected);
    if (!r.ok) {
      EXPECT_EQ(r.severity, Severity::Error);
      EXPECT_EQ(r.title(), "错误");
    }
  }
}

TEST_F(Merge, OutputInsideAZoneIsRefused) {
  // Covers the zone folder itself, a folder deeper down that does not exist yet, and one inside a
  // slave; the check therefore cannot rely on the output being there already.
  for (const fs::path& inside : {master_, master_ / "Mir200" / "备份", slave_dir_ / "out"}) {
    SCOPED_TRACE(inside.string());
    MergePlan p = plan_;
    p.output = inside.string();
    for (MergeAction a : {MergeAction::Backup, MergeAction::Run}) {
      Result r = check_merge(p, a);
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.message.starts_with("保存目录不能位于主库或从库目录之内")) << r.message;
    }
    // The same plan passes for a preview, which does not apply the output folder check.
    EXPECT_TRUE(check_merge(p, MergeAction::Preview).ok);
  }
  // A folder beside a zone whose name only begins like it is fine.
  MergePlan p = plan_;
  // Gives 一区合区 beside 一区. Comparing the paths as plain text would refuse it, so the check has to
  // compare whole path components.
  p.output = master_.string() + "合区";
  EXPECT_TRUE(check_merge(p, MergeAction::Backup).ok);
  // The backup refuses before it makes anything.
  p.output = (master_ / "out").string();
  MergeOutcome o = backup_merge(p, logger(), fixed_clock());
  EXPECT_FALSE(o.ok);
  // An empty log and no folder show that the check runs before the first log line and before
  // anything is created.
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(fs::exists(master_ / "out"));
}

TEST_F(Merge, SlavesAreListedOnce) {
  std::vector<std::string> slaves;
  EXPECT_TRUE(add_slave(slaves, "/srv/二区"));
  EXPECT_TRUE(add_slave(slaves, "/srv/三区.mdb"));
  // A trailing slash or a /./ in the middle does not make another slave; the list keeps the
  // spelling that was added first.
  for (const char* again : {"/srv/二区", "/srv/二区/", "/srv/./二区", "/srv/三区.mdb"}) {
    EXPECT_FALSE(add_slave(slaves, again)) << again;
  }
  // A name that merely starts like a listed one is a different slave.
  EXPECT_TRUE(add_slave(slaves, "/srv/二区b"));
  EXPECT_EQ(slaves, (std::vector<std::string>{"/srv/二区", "/srv/三区.mdb", "/srv/二区b"}));
}

TEST_F(Merge, ScanTellsWhatAVersionFolderHolds) {
  fs::create_directories(tmp_.path() / "empty");
  fs::create_directories(tmp_.path() / "upper" / "DBServer");
  write_bytes((tmp_.path() / "upper" / "DBServer" / "Mir.DB").string(), "x");  // letter case counts
  fs::create_directories(tmp_.path() / "mir" / "Mir200");
  // The folder holds both Mir.DB and Hum.db, yet the count is 1: only the lower-case .db extension
  // is matched.
  EXPECT_EQ(scan_version_dir(master_, "主库"), "主库信息：数据库文件：1个 | Mir200目录：存在 | Envir目录：存在");
  EXPECT_EQ(scan_version_dir(tmp_.path() / "empty", "主库"), "主库信息：未检测到标准版本结构");
  EXPECT_EQ(scan_version_dir(tmp_.path() / "upper", "主库"), "主库信息：未检测到标准版本结构");
  // Parts that were not found are left out of the line, and the label passed in becomes its
  // beginning.
  EXPECT_EQ(scan_version_dir(tmp_.path() / "mir", "从库"), "从库信息：Mir200目录：存在");
}

TEST_F(Merge, BackupCopiesEveryZoneAndChecksTheCopy) {
  // Taken over the whole temporary folder, which will also hold the backup. The comparison further
  // down therefore goes through the earlier entries only; new files are expected, missing or
  // altered ones are not.
  const auto before = snapshot(tmp_.path());
  MergeOutcome o = backup_merge(plan_, logger(), fixed_clock());
  ASSERT_TRUE(o.ok) << o.message;
  const fs::path dir = fs::path(plan_.output) / "合区备份_20260910_190005";
  EXPECT_EQ(o.dir, dir.string());
  EXPECT_EQ(o.message, "所有数据已备份到：\n" + dir.string());
  // Slaves are numbered from 1 in plan order, and each zone keeps its own name one level below, so
  // two zones with the same folder name cannot collide.
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"主库", "从库1", "从库2"}));
  // Byte for byte, binary and large files alike, with their times.
  const fs::path db = dir / "主库" / "一区" / "DBServer" / "Mir.DB";
  EXPECT_EQ(file_bytes(db.string()), std::string("\x00\x01\xFFmaster", 9));
  // The copy carries over the modification time, not only the content.
  EXPECT_EQ(fs::last_write_time(db), fs::last_write_time(master_ / "DBServer" / "Mir.DB"));
  EXPECT_EQ(file_bytes((dir / "主库" / "一区" / "Mir200" / "Envir" / "MonItems" / "鹿.txt").string()), "1/10 金币 100\r\n");
  EXPECT_EQ(file_bytes((dir / "从库1" / "二区" / "DBServer" / "Hum.db").string()), std::string(300000, 'x'));
  EXPECT_EQ(file_bytes((dir / "从库2" / "三区.mdb").string()), "mdb bytes");
  // The master's 33 bytes are 9 for Mir.DB, 7 for Hum.db and 17 for 鹿.txt, where each Chinese
  // character takes three bytes in UTF-8 and the line end two.
  const std::vector<std::string> expected = {
      "开始备份数据...",           "备份目录：" + dir.string(),
      "正在备份主库数据...",       "  已复制并核对 3 个文件，共 33 字节",
      "✅ 主库数据已备份",         "正在备份从库1数据...",
      "  已复制并核对 1 个文件，共 300000 字节", "✅ 从库1数据已备份",
      "正在备份从库2数据...",      "  已复制并核对 1 个文件，共 9 字节",
      "✅ 从库2数据已备份",        "🎉 所有数据备份完成！"};
  EXPECT_EQ(log_, expected);
  // The zones themselves are untouched.
  for (const auto& [name, bytes] : before) EXPECT_EQ(snapshot(tmp_.path()).at(name), bytes) << name;

  // A second backup in the same second gets its own folder.
  MergeOutcome again = backup_merge(plan_, logger(), fixed_clock());
  ASSERT_TRUE(again.ok) << again.message;
  // The number appended to the name keeps the second backup from mixing with or overwriting the
  // first.
  EXPECT_EQ(again.dir, dir.string() + "_2");
}

TEST_F(Merge, LinksInAZoneAreNamedInTheLog) {
  // The test does not create the link's target. Copying must recreate the link itself, and the log
  // has to say so, since what it points to is not in the backup.
  fs::create_symlink("/srv/elsewhere/Envir", master_ / "Mir200" / "Envir2");
  MergeOutcome o = backup_merge(plan_, logger(), fixed_clock());
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_TRUE(logged("  注意：其中 1 个符号链接按链接本身复制，未复制链接指向的内容"));
  EXPECT_TRUE(fs::is_symlink(fs::path(o.dir) / "主库" / "一区" / "Mir200" / "Envir2"));
}

TEST_F(Merge, AFailedCopyStopsTheBackupWithAnError) {
  // A named pipe cannot be copied as a file; the slave after it is never started.
  ASSERT_EQ(::mkfifo((slave_dir_ / "DBServer" / "pipe").c_str(), 0600), 0);
  MergeOutcome o = backup_merge(plan_, logger(), fixed_clock());
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.severity, Severity::Error);
  EXPECT_TRUE(o.message.starts_with("从库1数据备份失败：\n无法复制 ")) << o.message;
  // The master comes first and is finished before the slave fails, so its success line stays in
  // the log although the backup as a whole failed.
  EXPECT_TRUE(logged("✅ 主库数据已备份"));
  EXPECT_FALSE(logged("✅ 从库1数据已备份"));
  EXPECT_FALSE(logged("正在备份从库2数据..."));
  EXPECT_FALSE(logged("🎉 所有数据备份完成！"));
  EXPECT_TRUE(log_.back().starts_with("❌ 从库1数据备份失败：")) << log_.back();
  // The partial backup folder went with the failure, so the next run starts clean.
  EXPECT_NE(o.message.find("未完成的备份目录已删除"), std::string::npos) << o.message;
  // Only the stamped folder of the failed run is deleted. The output folder itself must remain, as
  // this iterator throws if it is gone.
  for (const auto& e : fs::directory_iterator(plan_.output)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("合区备份_")) << e.path();
  }

  // A zone that is gone is an error too.
  log_.clear();
  fs::remove_all(slave_dir_);
  // One second later than the run before, so the stamp in the folder name differs too.
  o = backup_merge(plan_, logger(), [] { return fixed_time(6); });
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.message.starts_with("从库1数据备份失败：")) << o.message;
}

TEST_F(Merge, CompareTreeFindsADifferentCopy) {
  MergeOutcome o = backup_merge(plan_, logger(), fixed_clock());
  ASSERT_TRUE(o.ok);
  const fs::path copy = fs::path(o.dir) / "主库" / "一区";
  // Changes the copy without changing its size, so a comparison of sizes alone would miss it.
  write_bytes((copy / "DBServer" / "Hum.db").string(), "pLayers");  // same size, one byte differs
  std::string why;
  EXPECT_FALSE(same_bytes(master_ / "DBServer" / "Hum.db", copy / "DBServer" / "Hum.db", why));
  // The reason names the second path passed in, the copy, not the source.
  EXPECT_EQ(why, "内容不同：" + (copy / "DBServer" / "Hum.db").string());
}

TEST_F(Merge, RunRecordsTheStepsAndWritesTheSummary) {
  // Switching the guild kind off changes the fifth step for each slave to a skip line; the end of
  // this test switches it on again.
  plan_.kinds[GUILD_KIND] = false;
  plan_.kinds[3] = false;
  // The policy is stored as its display text, which then appears word for word in the third step's
  // log line.
  plan_.role_policy = std::string(ROLE_POLICIES[2]);
  plan_.zone_tag = "3区";
  const auto before = snapshot(tmp_.path());
  MergeOutcome o = run_merge(plan_, logger(), fixed_clock());
  ASSERT_TRUE(o.ok) << o.message;
  const fs::path dir = fs::path(plan_.output) / "合区结果_20260910_190005";
  // A run's result folder holds nothing but the summary; no merged database is written.
  EXPECT_EQ(names_in(dir), std::set<std::string>{"合区结果说明.txt"});
  const std::string summary = file_bytes((dir / "合区结果说明.txt").string());
  std::string expected = file_bytes(std::string(LZK_MERGE_DATA) + "/summary.txt");
  // The fixture names the zones by their place in the temporary folder.
  for (std::string key : {"@TMP@"}) {
    // Searches from the beginning after each replacement, so it ends only because the temporary
    // path does not itself contain @TMP@.
    for (size_t at = expected.find(key); at != std::string::npos; at = expected.find(key)) {
      expected.replace(at, key.size(), tmp_.path().string());
    }
  }
  EXPECT_EQ(summary, expected);
  // Each slave skips the guild step; the log uses full paths.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "  [5/6] 跳过行会数据合并"), 2);
  EXPECT_TRUE(logged("正在合并从库2：" + slave_db_));
  EXPECT_TRUE(logged("  [3/6] 处理角色名重名（保留充值多的角色）..."));
  EXPECT_EQ(log_.front(), std::string(50, '='));
  EXPECT_EQ(log_.back(), "建议：重启服务端后验证合区结果");
  EXPECT_EQ(o.message, "🎉 合区完成！\n\n主库：一区\n从库：2个\n\n合区结果目录：" + dir.string() +
                           "\n\n建议重启服务端后验证合区结果。");
  // No game data was read into anything or changed.
  const auto after = snapshot(tmp_.path());
  // New entries from the result folder are ignored; at throws if a file that existed before has
  // vanished.
  for (const auto& [name, bytes] : before) EXPECT_EQ(after.at(name), bytes) << name;

  // With guild data ticked the fifth step names the policy; a second run in
  // the same second replaces the summary.
  plan_.kinds[GUILD_KIND] = true;
  log_.clear();
  ASSERT_TRUE(run_merge(plan_, logger(), fixed_clock()).ok);
  EXPECT_TRUE(logged("  [5/6] 合并行会数据（从库行会名加后缀（推荐））..."));
  // Reads the same path as before, so a run reuses the folder of that second, unlike a backup,
  // which moves on to a name ending in _2.
  EXPECT_NE(file_bytes((dir / "合区结果说明.txt").string()), summary);
  EXPECT_NE(file_bytes((dir / "合区结果说明.txt").string()).find("  - 行会数据\n"), std::string::npos);
}

TEST_F(Merge, RunThatCannotMakeItsFolderFails) {
  write_bytes((tmp_.path() / "file").string(), "x");
  // The output is an ordinary file, so no folder can be created below it. The run must stop there,
  // before the line about generating the result files.
  plan_.output = (tmp_.path() / "file").string();
  MergeOutcome o = run_merge(plan_, logger(), fixed_clock());
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.message.starts_with("合区失败：无法创建目录 ")) << o.message;
  EXPECT_FALSE(logged("正在生成合区结果文件..."));
}

TEST_F(Merge, PreviewNamesZonesByBaseName) {
  // With a trailing slash the last path component is empty, so taking the base name naively would
  // print nothing after 主库：.
  plan_.master = master_.string() + "/";
  // Flags 0, 6 and 9 are on. The log lists their three names in flag order, and the message gives
  // just the number, 3项.
  plan_.kinds = {true, false, false, false, false, false, true, false, false, true, false, false};
  const std::vector<std::string> expected = {
      "正在预览合区结果...", std::string(50, '='), "主库：一区", "从库数量：2", "  从库1：二区", "  从库2：三区.mdb",
      "合并类型：玩家角色、行会、充值/元宝", "ID冲突处理：从库ID加前缀（推荐）",
      "角色名重名处理：从库角色名加后缀_区标识（推荐）", "行会名重名处理：从库行会名加后缀（推荐）", "区标识：2区",
      std::string(50, '='), "预估合并后玩家数：主库玩家 + 从库玩家（去重后）",
      "预估合并后行会数：主库行会 + 从库行会（去重后）", "✅ 预览完成，可以执行合区！"};
  EXPECT_EQ(preview_log(plan_), expected);
  EXPECT_EQ(preview_message(plan_), "合区预览完成！\n\n主库：一区\n从库：2个\n合并类型：3项\n\n详细信息请查看日志。");
  EXPECT_EQ(run_question(plan_), "确定要执行合区吗？\n\n主库：一区\n从库：2个\n\n建议先备份数据！");
}

TEST_F(Merge, ReportIsTheHeaderAndTheLog) {
  // Each log line brings its own line end, so lines can simply be joined. Only the time of day is
  // stamped, and the report header supplies the date.
  const std::string log = merge_log_line(fixed_time(), "专业版合区工具已就绪") + merge_log_line(fixed_time(7), "第二行");
  EXPECT_EQ(log, "[19:00:05] 专业版合区工具已就绪\n[19:00:07] 第二行\n");
  const fs::path path = tmp_.path() / "报告.txt";
  Result r = export_merge_report(path, log, fixed_clock());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "合区报告已导出到：\n" + path.string());
  const std::string rule(50, '=');
  // A blank line separates the header from the log, and one more line end follows the log, so the
  // file closes with an empty line.
  EXPECT_EQ(file_bytes(path.string()),
            "传奇合区报告\n" + rule + "\n导出时间：20260910_190005\n" + rule + "\n\n" + log + "\n");
  // A folder in the way is a failure with the reason.
  Result bad = export_merge_report(tmp_.path(), log, fixed_clock());
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.message.starts_with("导出失败：")) << bad.message;
}

}  // namespace
}  // namespace lzk
