// The optimizer on small trees and on copies of the real Config.ini and !Setup.txt.
#include "versions/version_optimizer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "server_tree.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// Creates the parent folders first, so a test can write "Mir200/!Setup.txt" straight away.
void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  write_bytes(p.string(), bytes);
}

// Every line of `a` equals the line of `b` except those listed (from 1).
void same_except(const std::string& a, const std::string& b, const std::set<int>& lines) {
  size_t pa = 0, pb = 0;
  int n = 1;
  while (pa < a.size() || pb < b.size()) {
    size_t ea = a.find('\n', pa), eb = b.find('\n', pb);
    // The '\n' is kept in the piece that is compared, and a '\r' before it as well, so a changed
    // line ending counts as a difference.
    std::string la = a.substr(pa, ea == std::string::npos ? std::string::npos : ea - pa + 1);
    std::string lb = b.substr(pb, eb == std::string::npos ? std::string::npos : eb - pb + 1);
    if (!lines.count(n)) {
      EXPECT_EQ(la, lb) << "line " << n;
    }
    // One text has reached a last line without '\n'; the other must end there too, or a line was
    // added or lost. The break is needed because npos + 1 wraps to 0 and would start the text
    // again.
    if (ea == std::string::npos || eb == std::string::npos) {
      EXPECT_EQ(ea == std::string::npos, eb == std::string::npos);
      break;
    }
    pa = ea + 1;
    pb = eb + 1;
    ++n;
  }
}

TEST(Optimizer, CatalogueShape) {
  // The totals are fixed here, so adding or removing an item or a category means changing these
  // numbers too.
  EXPECT_EQ(opt_items().size(), 38u);
  EXPECT_EQ(opt_categories().size(), 8u);
  const auto ticks = default_ticks();
  EXPECT_TRUE(ticks.count("disable_debug"));
  EXPECT_FALSE(ticks.count("firewall"));
}

TEST(Optimizer, ScanValuesAndPartialKeys) {
  TempDir t;
  // The three lines differ on purpose: a value that is too low, one with blanks and a trailing
  // comment, and one that passes. cache_size has no line at all.
  put(t.path() / "server.ini", "MaxConnect=500\r\nTimeout = 60 ; seconds\r\nHeartBeat=5000\r\n");
  OptScan s = optimizer_scan(t.path(), {"max_connect", "timeout", "heartbeat", "cache_size"});
  auto has = [&](const std::string& line) { return std::find(s.lines.begin(), s.lines.end(), line) != s.lines.end(); };
  EXPECT_TRUE(has("  ⚠️ server.ini 第1行：当前值=500，建议=2000"));
  EXPECT_TRUE(has("  ✅ server.ini 第3行：当前值=5000，符合建议"));
  EXPECT_TRUE(has("  ℹ️ 未找到相关配置项，建议手动添加"));
  // The summary counts what the window's header counts.
  EXPECT_TRUE(has("📊 扫描完成：检查 4 项，发现 2 个问题（1 项低于建议值，1 项未找到配置）"));
  EXPECT_EQ(s.issues, 2);  // the low one and the missing one

  // Optimising writes the value whatever it was; the comment goes, the other bytes stay.
  OptPlan plan = plan_optimization(t.path(), {"heartbeat", "timeout"});
  ASSERT_EQ(plan.changes.size(), 2u);
  OptRun run = run_optimization(plan);
  EXPECT_EQ(run.succeeded, 2);
  EXPECT_EQ(file_bytes((t.path() / "server.ini").string()), "MaxConnect=500\r\nTimeout=30\r\nHeartBeat=30\r\n");
  // Both changes went into one file, yet the .bak holds the text from before the first of them.
  EXPECT_EQ(file_bytes((t.path() / "server.ini.bak").string()),
            "MaxConnect=500\r\nTimeout = 60 ; seconds\r\nHeartBeat=5000\r\n");

  // A second run keeps the first .bak and makes a dated copy of the state before it.
  put(t.path() / "server.ini", "MaxConnect=500\r\nTimeout=31\r\nHeartBeat=30\r\n");
  run = run_optimization(plan_optimization(t.path(), {"timeout"}));
  EXPECT_EQ(run.succeeded, 1);
  EXPECT_EQ(file_bytes((t.path() / "server.ini.bak").string()),
            "MaxConnect=500\r\nTimeout = 60 ; seconds\r\nHeartBeat=5000\r\n");
  ASSERT_EQ(run.backups.size(), 1u);
  EXPECT_NE(run.backups[0].find("server.ini.bak."), std::string::npos);
  EXPECT_EQ(file_bytes(run.backups[0]), "MaxConnect=500\r\nTimeout=31\r\nHeartBeat=30\r\n");
}

TEST(Optimizer, OnlyTheFirstThirtyFilesInNameOrder) {
  TempDir t;
  // Two digits with a leading zero make name order equal to number order; of 00 to 34 the first
  // thirty end at 29.
  for (int i = 0; i < 35; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "config%02d.ini", i);
    put(t.path() / name, "x=1\r\n");
  }
  auto files = optimizer_config_files(t.path());
  ASSERT_EQ(files.size(), 30u);
  EXPECT_EQ(files.front().filename(), "config00.ini");
  EXPECT_EQ(files.back().filename(), "config29.ini");
}

TEST(Optimizer, RealConfigFilesChangeOnlyTheChosenLines) {
  LZK_NEED_REAL_TREE();
  TempDir t;
  const fs::path real = test::real_tree();
  // The run works on copies, so the real tree is not written to.
  put(t.path() / "Config.ini", file_bytes((real / "Config.ini").string()));
  put(t.path() / "Mir200/!Setup.txt", file_bytes((real / "Mir200/!Setup.txt").string()));
  const std::string config0 = file_bytes((t.path() / "Config.ini").string());
  const std::string setup0 = file_bytes((t.path() / "Mir200/!Setup.txt").string());

  OptPlan plan = plan_optimization(t.path(), default_ticks());
  // dwStopTimeOut and HumChgMapOrLoginProtectTime only contain the keywords: listed, not ticked.
  bool saw_timeout = false, saw_protect = false;
  std::set<int> config_lines, setup_lines;
  for (const auto& c : plan.changes) {
    const std::string key = opt_items()[c.item].key;
    if (key == "timeout" && c.old_text == "dwStopTimeOut=10000") {
      saw_timeout = true;
      EXPECT_FALSE(c.ticked);
    }
    if (key == "protect_time" && c.old_text == "HumChgMapOrLoginProtectTime=1000") {
      saw_protect = true;
      EXPECT_FALSE(c.ticked);
    }
    // Collects the line numbers of the ticked changes for each file. Only two files were laid out,
    // so whatever is not Config.ini belongs to !Setup.txt.
    if (c.ticked) (c.file.filename() == "Config.ini" ? config_lines : setup_lines).insert(c.line);
  }
  EXPECT_TRUE(saw_timeout);
  EXPECT_TRUE(saw_protect);

  OptRun run = run_optimization(plan);
  EXPECT_EQ(run.failed, 0);
  const std::string config1 = file_bytes((t.path() / "Config.ini").string());
  const std::string setup1 = file_bytes((t.path() / "Mir200/!Setup.txt").string());
  // Lines outside the set must match byte for byte, so a change that was listed but not ticked and
  // got written anyway fails here.
  same_except(config1, config0, config_lines);
  same_except(setup1, setup0, setup_lines);
  EXPECT_NE(config1.find("dwStopTimeOut=10000\n"), std::string::npos);
  EXPECT_NE(setup1.find("HumChgMapOrLoginProtectTime=1000"), std::string::npos);
  for (const auto& c : plan.changes) {
    // Changes that are not ticked stay in the plan but are not applied, so their new text need not
    // be in the file.
    if (!c.ticked) continue;
    const std::string& now = c.file.filename() == "Config.ini" ? config1 : setup1;
    EXPECT_NE(now.find(c.new_raw), std::string::npos) << c.new_text;
  }
  // The backup is looked at only if a line of this file was ticked; without a change there may be
  // no .bak to read.
  if (!config_lines.empty()) {
    EXPECT_EQ(file_bytes((t.path() / "Config.ini.bak").string()), config0);
  }
  if (!setup_lines.empty()) {
    EXPECT_EQ(file_bytes((t.path() / "Mir200/!Setup.txt.bak").string()), setup0);
  }
}

}  // namespace
}  // namespace lzk
