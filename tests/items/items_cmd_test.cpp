// `lanzhoukit items …` and `lanzhoukit scripts equipment …`, in process and as
// the program run by an operator (operator name from deploy.json).
#include "cli/items_cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

#include "base/text_codec.h"
#include "cli/scripts_cmd.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

// Keeps the two streams apart, so a test can tell a result on stdout from a notice on stderr;
// several cases below succeed with code 0 and still expect text in err.
struct CmdResult {
  int code;
  std::string out;
  std::string err;
};

class ItemsCommand : public testing::Test {
 protected:
  // Runs the command in process with fresh streams for each call. What one call leaves for the
  // next is the content of home_, so a test's calls form a sequence and their order matters.
  CmdResult run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = run_items(args, home_.path().string(), "alice", out, err);
    return {code, out.str(), err.str()};
  }
  TempDir home_;
};

TEST_F(ItemsCommand, ListAddRemoveSearchReset) {
  CmdResult list = run({"list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_TRUE(list.out.starts_with("裁决之杖\n骨玉权杖\n"));
  EXPECT_TRUE(list.out.ends_with("双倍掉落券\n"));
  // Listing the built-in defaults must not create a database file; the file appears with the first
  // add below.
  EXPECT_TRUE(names_in(home_.path()).empty());

  CmdResult add = run({"add", "神秘宝箱"});
  EXPECT_EQ(add.code, 0);
  // The 69 built-in items plus the new one make 70.
  EXPECT_EQ(add.out, "已添加：神秘宝箱（共 70 个物品）\n");
  EXPECT_EQ(names_in(home_.path()), std::set<std::string>{"items_alice.json"});
  CmdResult again = run({"add", "神秘宝箱"});
  EXPECT_EQ(again.code, 0);
  // A duplicate is not an error: the code stays 0, the notice goes to stderr and stdout stays
  // empty. The blank name below, in contrast, gives code 1.
  EXPECT_EQ(again.err, "物品已存在，未改动：神秘宝箱\n");
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(run({"add", "  "}).code, 1);
  EXPECT_EQ(run({"search", "宝箱"}).out, "神秘宝箱\n");
  EXPECT_EQ(run({"remove", "神秘宝箱"}).code, 0);
  CmdResult absent = run({"remove", "神秘宝箱"});
  EXPECT_EQ(absent.code, 0);
  // Removing an absent name follows the same rule as adding a duplicate: code 0 and a notice on
  // stderr.
  EXPECT_EQ(absent.err, "物品库中没有：神秘宝箱\n");
  EXPECT_EQ(run({"reset"}).out, "已恢复为内置默认物品列表（共 69 个物品）\n");
}

TEST_F(ItemsCommand, ImportAndScan) {
  // One name is new and one is a built-in default. The second is recognised only because its count
  // x3 is cut off before the lookup, hence 1 added and 1 already present.
  write_bytes(home_.file("list.txt"), encode_gbk("1. 神龙之剑\r\n裁决之杖 x3\r\n"));
  CmdResult imp = run({"import", home_.file("list.txt")});
  EXPECT_EQ(imp.code, 0);
  EXPECT_EQ(imp.out, "已导入 1 个新物品，1 个已存在\n");
  std::filesystem::create_directory(home_.file("MonItems"));
  // Depends on the import above: 神龙之剑 is already in the database by now, so of the two names in
  // this drop file only 鸡肉 counts as new.
  write_bytes(home_.file("MonItems/鸡.txt"), encode_gbk("1/10 鸡肉\r\n1/10 神龙之剑\r\n"));
  CmdResult scan = run({"scan", home_.file("MonItems")});
  EXPECT_EQ(scan.code, 0);
  EXPECT_EQ(scan.out, "已扫描 1 个爆率文件，提取 1 个新物品\n");
  // New names go to the end in the order they arrived, the imported one before the scanned one.
  EXPECT_TRUE(run({"list"}).out.ends_with("神龙之剑\n鸡肉\n"));
  CmdResult missing = run({"import", home_.file("none.txt")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.err.starts_with("错误：导入失败：")) << missing.err;
}

TEST_F(ItemsCommand, UsageAndABrokenDatabase) {
  // Code 2 marks a wrong command line (no subcommand, an extra or a missing argument, an unknown
  // subcommand), while code 1 is kept for a command that was understood but failed.
  EXPECT_EQ(run({}).code, 2);
  EXPECT_EQ(run({"list", "x"}).code, 2);
  EXPECT_EQ(run({"add"}).code, 2);
  EXPECT_EQ(run({"sell", "x"}).code, 2);
  EXPECT_EQ(run({"--help"}).code, 0);
  // An unreadable database does not make a command fail. Listing only warns on stderr; the add
  // that follows has to write the file, so it first moves the broken one aside and reports the new
  // name.
  write_bytes(home_.file("items_alice.json"), "{oops");
  CmdResult list = run({"list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.err.find("items_alice.json 无法读取"), std::string::npos) << list.err;
  CmdResult add = run({"add", "新物品"});
  EXPECT_EQ(add.code, 0);
  EXPECT_NE(add.err.find("已改名为 items_alice.json.broken-"), std::string::npos) << add.err;
}

// The program as an operator runs it.
std::pair<int, std::string> run_binary(const std::string& home, const std::string& args) {
  // The shell sets LANZHOU_HOME for this one process. The home path is in single quotes, so it
  // must not contain one itself, and args is split into words by the shell. Stderr is joined to
  // stdout because popen reads stdout alone.
  std::string cmd = "LANZHOU_HOME='" + home + "' " + std::string(LZK_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = p ? pclose(p) : -1;
  // A failed popen leaves status at -1, which WIFEXITED does not take for a normal exit, so that
  // case and death by a signal both return -1, a value no exit code can have.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ItemsProgram, TheOperatorNameComesFromDeployJsonOrIsRefused) {
  TempDir home;
  write_bytes(home.file("deploy.json"), R"({"operator": "掌柜"})");
  auto [code, out] = run_binary(home.path().string(), "items add 神秘宝箱");
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(home.file("items_掌柜.json")));

  // This name would lead out of the home folder if it were put into a path, so even a plain list
  // is refused with code 1 instead of falling back to another database.
  write_bytes(home.file("deploy.json"), R"({"operator": "../掌柜"})");
  auto [bad, msg] = run_binary(home.path().string(), "items list");
  EXPECT_EQ(bad, 1);
  EXPECT_NE(msg.find("deploy.json 中的操作员名称「../掌柜」不能用作文件夹名"), std::string::npos) << msg;
  // Beside them only the folder of the documents' lock files.
  EXPECT_EQ(names_in(home.path()), (std::set<std::string>{"deploy.json", "items_掌柜.json", "locks"}));
}

TEST(ScriptsEquipment, RequestFileToScript) {
  TempDir dir;
  // The one row holds the same values as the first default recycle record, which lets the expected
  // script be generated from that record instead of being written out here.
  write_bytes(dir.file("req.json"),
              R"({"kind": "recycle", "npc": "回收商人", "items": [["裁决之杖", "50000", "100", "5", "50", "1000", "", "0"]]})");
  std::ostringstream out, err;
  EXPECT_EQ(run_scripts({"equipment", dir.file("req.json")}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), _gen_recycle_script("回收商人", {default_recycle_records()[0]}) + "\n");

  write_bytes(dir.file("bad.json"), R"({"kind": "recycle", "items": [["裁决之杖"]]})");
  std::ostringstream out2, err2;
  EXPECT_EQ(run_scripts({"equipment", dir.file("bad.json")}, out2, err2), 1);
  // The message counts rows from 1 and gives the number of values found, here a single one.
  EXPECT_NE(err2.str().find("items 第 1 行只有 1 个值"), std::string::npos) << err2.str();
  write_bytes(dir.file("broken.json"), "{");
  std::ostringstream out3, err3;
  EXPECT_EQ(run_scripts({"equipment", dir.file("broken.json")}, out3, err3), 1);
  EXPECT_NE(err3.str().find("无法读取请求文件"), std::string::npos) << err3.str();
  std::ostringstream out4, err4;
  // A missing file argument is a usage error with code 2; an unreadable or incomplete request file
  // above gives 1.
  EXPECT_EQ(run_scripts({"equipment"}, out4, err4), 2);
}

}  // namespace
}  // namespace lzk
