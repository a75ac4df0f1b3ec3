// The commands whose exit code follows the one rule (0 done or nothing to do,
// 1 failed or refused, 2 usage) where they used to answer otherwise, run as
// an operator runs them: the real program in a fresh LANZHOU_HOME.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_bytes;

using test::Program;

// `args` with {home} replaced by the home folder.
Program run(const fs::path& home, std::string args) {
  for (size_t at; (at = args.find("{home}")) != std::string::npos;) args.replace(at, 6, home.string());
  const std::string cmd = "cd '" + home.string() + "' && LANZHOU_HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
                          (home / "config").string() + "' '" + LZK_BINARY + "' " + args + " </dev/null 2>&1";
  return test::run_shell(cmd);
}

// Setups: what a row needs in the home folder before its command runs.
void nothing(const fs::path&) {}

void drop_folder(const fs::path& home) {
  fs::create_directories(home / "d");
  write_bytes((home / "d/鸡.txt").string(), "1/2 金币\r\n");
}

void bad_operator(const fs::path& home) { write_bytes((home / "deploy.json").string(), R"({"operator": "../x"})"); }

void item_added(const fs::path& home) { ASSERT_EQ(run(home, "items add 神秘宝箱").code, 0); }

// A registered, current version with one zone.
void version(const fs::path& home) {
  const fs::path root = home / "v/Server";
  fs::create_directories(root / "Mir200/Envir/MonItems");
  write_bytes((root / "Mir200/Mir200.ini").string(), "[Server]\r\nGamePort=7000\r\n");
  write_bytes((root / "Mir200/Envir/MapInfo.txt").string(), "[0 bq]\r\n");
  write_bytes((root / "Mir200/Envir/Npcs.txt").string(), "");
  write_bytes((root / "Mir200/Envir/MonItems/a.txt").string(), "1/2 x\r\n");
  Program add = run(home, "versions add '" + root.string() + "'");
  ASSERT_EQ(add.code, 0) << add.output;
  Program zone = run(home, "zones add 一区");
  ASSERT_EQ(zone.code, 0) << zone.output;
}

void version_folder_gone(const fs::path& home) {
  version(home);
  fs::remove_all(home / "v");
}

void bad_ftp_tls(const fs::path& home) {
  drop_folder(home);
  write_bytes((home / "deploy.json").string(), R"({"SERVER_FTP_TLS": "maybe"})");
}

TEST(ExitCodes, ChangedCommands) {
  struct Row {
    const char* was;  // the code the command answered before
    std::function<void(const fs::path&)> setup;
    std::string args;
    int code;
    std::string says;  // a piece of what it prints
  };
  const Row rows[] = {
      // A missing or unreadable input file or folder: failed.
      {"2", nothing, "items import {home}/none.txt", 1, "错误：导入失败："},
      {"2", nothing, "scripts check {home}/none.txt", 1, "错误：无法读取 "},
      {"2", nothing, "scripts format {home}/none.txt", 1, "错误：无法读取 "},
      {"2", nothing, "scripts equipment {home}/none.json", 1, "错误：文件不存在："},
      {"2", nothing, "site generate {home}/none.json {home}/out", 1, "错误：配置文件不存在："},
      {"2", nothing, "servers push {home}/none 一区", 1, "错误：目录不存在："},
      {"2", version_folder_gone, "versions scan", 1, "版本目录不存在或无法读取："},
      {"2", version_folder_gone, "versions optimize", 1, "版本目录不存在或无法读取："},
      {"2", version_folder_gone, "zones list", 1, "版本目录不存在或无法读取："},
      // A request or a configuration that cannot be used: refused.
      {"2", [](const fs::path& h) { write_bytes((h / "bad.json").string(), R"({"colour": "gold"})"); },
       "site generate {home}/bad.json {home}/out", 1, "未知的键「colour」"},
      {"2", [](const fs::path& h) { write_bytes((h / "req.json").string(), R"({"kind": "recycle", "items": [["a"]]})"); },
       "scripts equipment {home}/req.json", 1, "items 第 1 行只有 1 个值"},
      {"2", bad_ftp_tls, "servers push {home}/d 一区", 1, "SERVER_FTP_TLS 应为 off、try 或 require"},
      {"2", bad_ftp_tls, "servers pull 一区 {home}/back", 1, "SERVER_FTP_TLS 应为 off、try 或 require"},
      // A name that cannot be used: refused.
      {"2", bad_operator, "items list", 1, "deploy.json 中的操作员名称「../x」"},
      {"2", bad_operator, "servers list", 1, "deploy.json 中的操作员名称「../x」"},
      {"2", drop_folder, "drops scheme 没有的方案 {home}/d", 1, "错误：没有名为「没有的方案」的方案"},
      {"2", nothing, "scripts template 没有的模板", 1, "错误：模板不存在：没有的模板"},
      {"2", nothing, "scripts library show 没有的脚本", 1, "错误：脚本大全中没有「没有的脚本」"},
      {"2", nothing, "scripts library --type 没有的类型", 1, "错误：没有这个类型：没有的类型"},
      {"2", nothing, "versions scan", 1, "请先导入并选中一个版本"},
      {"2", nothing, "versions optimize --version 没有", 1, "未找到版本：没有"},
      {"2", nothing, "zones list", 1, "请先导入并选中一个版本"},
      {"2", nothing, "zones add 一区 --version 没有", 1, "未找到版本：没有"},
      // Nothing to do: done, with a note.
      {"1", item_added, "items add 神秘宝箱", 0, "物品已存在，未改动：神秘宝箱"},
      {"1", nothing, "items remove 神秘宝箱", 0, "物品库中没有：神秘宝箱"},
      {"1", version, "versions remove 没有", 0, "未找到版本：没有，清单未改动"},
      {"1", version, "zones remove 九区", 0, "未找到服务器：九区，区列表未改动"},
      {"1", nothing, "servers remove 没有", 0, "没有名为「没有」的服务器，清单未改动"},
      // Text where a number is needed: usage.
      {"1", version, "versions set-port GamePort 七千", 2, "错误：GamePort 的值必须是数字"},
      {"1", version, "versions add-map 一 新地图", 2, "错误：地图编号必须是整数：一"},
      {"1", version, "versions add-npc 甲 0 x 1", 2, "错误：地图、坐标、范围、朝向必须是数字"},
      {"1", version, "zones add 二区 七 6001 5001", 2, "错误：游戏端口「七」应为 1–65535 的整数"},
      // An option and no verb used to read past the end of the words.
      {"-", nothing, "zones --version 没有", 2, "错误：未知命令「--version」"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args + " (was " + r.was + ")");
    TempDir home;
    r.setup(home.path());
    Program p = run(home.path(), r.args);
    EXPECT_EQ(p.code, r.code) << p.output;
    EXPECT_NE(p.output.find(r.says), std::string::npos) << p.output;
  }
}

// What nothing-to-do leaves: the files stay as they were.
// The version is one top-level option, answered without touching anything;
// the groups keep their own --version NAME.
TEST(ExitCodes, TheProgramsVersion) {
  TempDir home;
  const Program v = run(home.path(), "--version");
  EXPECT_EQ(v.code, 0) << v.output;
  EXPECT_EQ(v.output, std::string("岚舟百宝箱 ") + LZK_TEST_VERSION + "\n");
  EXPECT_EQ(run(home.path(), "--version x").code, 2);
  EXPECT_NE(run(home.path(), "--help").output.find("--version"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.path() / "settings.json"));
}

TEST(ExitCodes, NothingToDoChangesNoFile) {
  TempDir home;
  version(home.path());
  const fs::path zones = home.path() / "v/Server/多线程负载配置.json";
  const std::string versions_before = test::file_bytes((home.path() / "versions.json").string());
  const std::string zones_before = test::file_bytes(zones.string());
  ASSERT_FALSE(zones_before.empty());
  EXPECT_EQ(run(home.path(), "versions remove 没有").code, 0);
  EXPECT_EQ(run(home.path(), "zones remove 九区").code, 0);
  EXPECT_EQ(test::file_bytes((home.path() / "versions.json").string()), versions_before);
  EXPECT_EQ(test::file_bytes(zones.string()), zones_before);
  EXPECT_FALSE(fs::exists(home.path() / "servers.json"));
  EXPECT_EQ(run(home.path(), "servers remove 没有").code, 0);
  EXPECT_FALSE(fs::exists(home.path() / "servers.json"));
}

}  // namespace
}  // namespace lzk
