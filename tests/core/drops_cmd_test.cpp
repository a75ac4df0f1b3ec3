#include "cli/drops_cmd.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/text_codec.h"
#include "base/text_io.h"
#include "core/drop_dir.h"
#include "core/test_util.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;
using test::write_bytes;

struct CmdRun {
  int code;
  std::string out, err;
};

CmdRun drops(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_drops(args, out, err);
  return {code, out.str(), err.str()};
}

std::string last_line(const std::string& s) {
  auto end = s.find_last_not_of('\n');
  auto start = s.rfind('\n', end);
  return s.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A small MonItems folder: GBK, UTF-8, a file with den 0 and duplicates, an
// empty file, a .db, an .ini, and entries that are not drop files.
void make_folder(const TempDir& d) {
  write_bytes(d.file("a.txt"), "1/100 \xBD\xF0\xB1\xD2 2\r\n1/1000 \xCD\xC0\xC1\xFA\r\n");  // 金币, 屠龙
  // 祖玛头盔 twice with different counts: a duplicate (identical repeats would not be).
  write_bytes(d.file("b.db"), "1/50 祖玛头盔\n1/50 祖玛头盔 2\n1/0 铁剑\n乱码行\n");
  write_bytes(d.file("c.ini"), "; 空\n");
  write_bytes(d.file("d.bak"), "1/1 x\n");
  std::filesystem::create_directory(d.path() / "e.txt");
}

TEST(DropsCmd, StatsCountsLikeTheDashboard) {
  TempDir d;
  make_folder(d);
  CmdRun r = drops({"stats", d.path().string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(last_line(r.out), "files=3 lines=7 drops=5 dups=1 bad=2 empty=1");
  EXPECT_NE(r.out.find("经济评分："), std::string::npos);
  // A single file works too.
  CmdRun one = drops({"stats", d.file("a.txt")});
  EXPECT_EQ(last_line(one.out), "files=1 lines=2 drops=2 dups=0 bad=0 empty=0");
}

TEST(DropsCmd, SchemeWithSaveBacksUpAndWritesGbk) {
  TempDir d;
  make_folder(d);
  const std::string before = file_bytes(d.file("b.db"));
  CmdRun dry = drops({"scheme", "高爆服", d.path().string()});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(last_line(dry.out), "files=3 lines=7 drops=5 changed=4");
  EXPECT_EQ(file_bytes(d.file("b.db")), before);  // nothing written without --save

  CmdRun r = drops({"scheme", "高爆服", d.path().string(), "--save"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(last_line(r.out), "files=3 lines=7 drops=5 changed=4");
  EXPECT_EQ(file_bytes(d.file("a.txt")), "1/50 \xBD\xF0\xB1\xD2 2\r\n3/500 \xCD\xC0\xC1\xFA\r\n");
  EXPECT_EQ(file_bytes(d.file("a.txt.bak")), "1/100 \xBD\xF0\xB1\xD2 2\r\n1/1000 \xCD\xC0\xC1\xFA\r\n");
  EXPECT_EQ(file_bytes(d.file("b.db.bak")), before);
  // 祖玛头盔 is mid (×8): 1/50 → 4/25; the other line stays; written as GBK with CRLF.
  EXPECT_EQ(file_bytes(d.file("b.db")),
            "4/25 \xD7\xE6\xC2\xEA\xCD\xB7\xBF\xF8\r\n4/25 \xD7\xE6\xC2\xEA\xCD\xB7\xBF\xF8 2\r\n"
            "1/0 \xCC\xFA\xBD\xA3\r\n\xC2\xD2\xC2\xEB\xD0\xD0\r\n");
  EXPECT_EQ(file_bytes(d.file("d.bak")), "1/1 x\n");
}

TEST(DropsCmd, ScaleAndErrors) {
  TempDir d;
  make_folder(d);
  CmdRun r = drops({"scale", "0.5", d.path().string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(last_line(r.out), "files=3 lines=7 drops=5 changed=4");

  struct Bad {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Bad bad[] = {
      {{"scale", "abc", d.path().string()}, 2, "倍率「abc」不是数字"},
      {{"scale", "nan", d.path().string()}, 2, "不是数字"},
      {{"scale", "0", d.path().string()}, 2, "倍率必须大于 0"},
      {{"scheme", "无此方案", d.path().string()}, 1, "没有名为「无此方案」的方案"},
      {{"stats", d.file("missing")}, 1, "目录或文件不存在"},
      {{"stats", (d.path() / "e.txt").string()}, 1, "目录中没有发现 .txt 爆率文件：" + (d.path() / "e.txt").string()},
      {{"stats"}, 2, "用法"},
      {{"frob"}, 2, "未知命令"},
      {{"scale", "2", d.path().string(), "--force"}, 2, "未知选项 --force"},
      {{"dump", d.file("missing.txt")}, 1, "文件不存在"},
  };
  for (const auto& b : bad) {
    CmdRun e = drops(b.args);
    EXPECT_EQ(e.code, b.code) << b.args[0];
    EXPECT_NE(e.err.find(b.message), std::string::npos) << e.err;
  }
  for (const char* verb : {"stats", "scheme", "scale", "dump"}) {
    CmdRun h = drops({verb, "--help"});
    EXPECT_EQ(h.code, 0);
    EXPECT_NE(h.out.find("用法：lanzhoukit drops " + std::string(verb)), std::string::npos);
  }
}

TEST(DropsCmd, ScalingRealFilesKeepsEveryDropLine) {
  // Real folders hold odds up to 1/10000000; scaled by 0.3 and saved, every
  // drop line must still read as one (no term longer than nine digits).
  const std::filesystem::path real = std::filesystem::path(LZK_REALDATA) / "monitems";
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real files at " << real;
  TempDir d;
  std::filesystem::copy(real, d.path() / "m", std::filesystem::copy_options::recursive);
  // The originals are read-only, and a read-only file is never written over.
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path() / "m")) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  int folders = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path() / "m")) {
    if (!e.is_directory() || !list_drop_files(e.path().string()).ok ||
        list_drop_files(e.path().string()).paths.empty()) {
      continue;
    }
    const std::string dir = e.path().string();
    CmdRun before = drops({"stats", dir});
    CmdRun scaled = drops({"scale", "0.3", dir, "--save"});
    EXPECT_EQ(scaled.code, 0) << dir << scaled.err;
    CmdRun after = drops({"stats", dir});
    auto drops_of = [](const std::string& out) {
      std::string l = last_line(out);
      return l.substr(l.find(" drops="), l.find(" dups=") - l.find(" drops="));
    };
    EXPECT_EQ(drops_of(after.out), drops_of(before.out)) << dir;
    ++folders;
  }
  EXPECT_GE(folders, 5);
}

TEST(DropsCmd, DumpShowsHowLinesWereRead) {
  TempDir d;
  write_bytes(d.file("x.txt"), "[BOSS]\r\n1\xA3\xBA" "50 \xCD\xC0\xC1\xFA 1 \xB1\xB8  \xD7\xA2\r\n");  // 1：50 屠龙 1 备  注
  CmdRun r = drops({"dump", d.file("x.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  std::string header, l1, l2;
  std::getline(in, header);
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_NE(header.find("\"codec\":\"gbk\""), std::string::npos) << header;
  EXPECT_EQ(l1, R"({"kind":"section","num":0,"den":0,"item":"","count":"","extra":"","raw":"[BOSS]","section":"BOSS",)"
                R"("group":null,"group_num":null,"group_den":null,"random":null})");
  EXPECT_EQ(l2,
            R"({"kind":"drop","num":1,"den":50,"item":"屠龙","count":"1","extra":"备  注","raw":"1：50 屠龙 1 备  注","section":"BOSS",)"
            R"("group":null,"group_num":null,"group_den":null,"random":null})");
}

TEST(DropsCmd, DumpShowsGroups) {
  TempDir d;
  write_bytes(d.file("x.txt"), "1/5 a\n#CHILD\t1/3\tRANDOM [N1<1000,6,@x]\n(\n1/1 b\n2/3 c\n)\n#CHILD 1/2\n(\n1/1 d\n)\n");
  CmdRun r = drops({"dump", d.file("x.txt")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 11u);
  auto tail = [](const std::string& l) { return l.substr(l.find(",\"group\"")); };
  EXPECT_EQ(tail(lines[1]), R"(,"group":null,"group_num":null,"group_den":null,"random":null})");
  EXPECT_EQ(tail(lines[4]), R"(,"group":1,"group_num":1,"group_den":3,"random":true})");
  EXPECT_EQ(tail(lines[5]), R"(,"group":1,"group_num":1,"group_den":3,"random":true})");
  EXPECT_EQ(tail(lines[3]), R"(,"group":null,"group_num":null,"group_den":null,"random":null})");  // "(" is no drop line
  EXPECT_EQ(tail(lines[9]), R"(,"group":2,"group_num":1,"group_den":2,"random":false})");
}

TEST(DropsCmd, UnreadableFileIsSkippedWithWarning) {
  TempDir d;
  make_folder(d);
  // A (sparse) file past the size limit cannot be read: it is skipped, the
  // rest is counted, and the exit code tells the script.
  write_bytes(d.file("0.txt"), "");
  std::filesystem::resize_file(d.file("0.txt"), 65ull * 1024 * 1024);
  CmdRun r = drops({"stats", d.path().string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(last_line(r.out), "files=3 lines=7 drops=5 dups=1 bad=2 empty=1");
  EXPECT_NE(r.err.find("跳过：无法读取 " + d.file("0.txt") + "：文件过大（超过 64 MB）"), std::string::npos) << r.err;
}

TEST(DropsCmd, BinaryExitCodesAndUtf8Output) {
  TempDir d;
  make_folder(d);
  auto run = [](const std::string& cmd, std::string& out) {
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    return WEXITSTATUS(status);
  };
  std::string out;
  EXPECT_EQ(run(std::string(LZK_BINARY) + " drops stats '" + d.path().string() + "' 2>&1", out), 0);
  EXPECT_NE(out.find("爆率文件：3"), std::string::npos) << out;
  std::string out2;
  EXPECT_EQ(run(std::string(LZK_BINARY) + " drops scheme nope '" + d.path().string() + "' 2>&1", out2), 1);
  std::string out3;
  EXPECT_EQ(run(std::string(LZK_BINARY) + " drops stats /nonexistent-lzk 2>&1", out3), 1);
  // The desktop without a display, and the web edition without any account, say so.
  std::string out4;
  EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(LZK_BINARY) + " 2>&1", out4), 1);
  EXPECT_NE(out4.find(LZK_TEST_HAVE_DESKTOP ? "未检测到图形界面" : "此版本未包含桌面版"), std::string::npos) << out4;
  std::string out5;
  EXPECT_EQ(run("env LANZHOU_HOME='" + d.path().string() + "' " + std::string(LZK_BINARY) + " drops --web 2>&1", out5), 1);
  EXPECT_EQ(out5, "网页版启动失败：尚未创建账号，请先运行 lanzhoukit accounts add 名称 --admin\n");
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

TEST(DropsCmd, KeywordAdjustsEveryLoadedFile) {
  test::TempDir d;
  test::write_bytes(d.file("a.txt"), "1/100 \xCA\xA5\xD5\xBD\xBD\xE4\r\n1/1 \xCA\xA5\xD5\xBD\r\n1/9 x\r\n");  // 圣战戒, 圣战
  test::write_bytes(d.file("b.txt"), "3/100 \xCA\xA5\xD5\xBD\r\n");
  std::ostringstream out, err;
  // 1/100 → 1/50, 1/1 stays 1/1 (matched, not changed), 3/100 → 3/50.
  EXPECT_EQ(run_drops({"keyword", "圣战", "mult", "2", d.path().string(), "--save"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("files=2 lines=4 drops=4 matched=3 changed=2"), std::string::npos) << out.str();
  EXPECT_EQ(test::file_bytes(d.file("a.txt")), "1/50 \xCA\xA5\xD5\xBD\xBD\xE4\r\n1/1 \xCA\xA5\xD5\xBD\r\n1/9 x\r\n");
  EXPECT_EQ(test::file_bytes(d.file("b.txt")), "3/50 \xCA\xA5\xD5\xBD\r\n");
  std::ostringstream out2, err2;
  EXPECT_EQ(run_drops({"keyword", "圣战", "fixed", "-3", d.path().string()}, out2, err2), 0);
  // The 1/1 line is already 1/1.
  EXPECT_NE(out2.str().find("matched=3 changed=2"), std::string::npos) << out2.str();
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Bad& b : {Bad{{"keyword", " ", "mult", "2", d.path().string()}, "关键词不能为空"},
                       Bad{{"keyword", "x", "both", "2", d.path().string()}, "调整方式只能是 mult 或 fixed"},
                       Bad{{"keyword", "x", "mult", "two", d.path().string()}, "参数值「two」不是数字"}}) {
    std::ostringstream o, e;
    EXPECT_EQ(run_drops(b.args, o, e), 2);
    EXPECT_NE(e.str().find(b.message), std::string::npos) << e.str();
  }
}

TEST(DropsCmd, SchemeMatchTouchesOnlyMatchingMonsters) {
  test::TempDir d;
  for (const char* n : {"祖玛卫士.txt", "祖玛教主.txt", "沃玛卫士.txt"}) test::write_bytes(d.file(n), "1/100 x\r\n");
  std::ostringstream out, err;
  EXPECT_EQ(run_drops({"scheme", "高爆服", d.path().string(), "--match", "祖玛", "--save"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("files=2 lines=2 drops=2 changed=2"), std::string::npos) << out.str();
  EXPECT_EQ(test::file_bytes(d.file("祖玛教主.txt")), "1/20 x\r\n");
  EXPECT_EQ(test::file_bytes(d.file("沃玛卫士.txt")), "1/100 x\r\n");
  EXPECT_FALSE(std::filesystem::exists(d.file("沃玛卫士.txt.bak")));
  std::ostringstream o, e;
  EXPECT_EQ(run_drops({"scheme", "高爆服", d.path().string(), "--match", "白野猪"}, o, e), 1);
  EXPECT_NE(e.str().find("没有匹配到任何爆率文件"), std::string::npos);
  std::ostringstream o2, e2;
  EXPECT_EQ(run_drops({"scheme", "高爆服", d.path().string(), "--match"}, o2, e2), 2);
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// Runs the real program (after `prefix`, e.g. an env command); returns the
// exit code, standard output and error.
CmdRun run_program_with(const std::string& prefix, const std::string& args) {
  test::TempDir tmp;
  std::string cmd =
      prefix + std::string(LZK_BINARY) + " " + args + " >'" + tmp.file("out") + "' 2>'" + tmp.file("err") + "'";
  int status = std::system(cmd.c_str());
  return {WEXITSTATUS(status), test::file_bytes(tmp.file("out")), test::file_bytes(tmp.file("err"))};
}

CmdRun run_program(const std::string& args) { return run_program_with("", args); }

// Two saves of one folder never interleave: while one holds the folder, a
// second waits, then gives up with the message and touches nothing.
TEST(DropsCmd, SecondSaveOfAFolderWaitsThenGivesUp) {
  test::TempDir d;
  test::write_bytes(d.file("a.txt"), "1/100 x\r\n");
  std::string why;
  FolderLock first;
  ASSERT_TRUE(first.acquire(d.path(), 0, why));
  CmdRun r = run_program("drops scale 2 '" + d.path().string() + "' --save");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("另一个程序正在修改此目录，请稍后再试"), std::string::npos) << r.err;
  EXPECT_EQ(test::file_bytes(d.file("a.txt")), "1/100 x\r\n");
  EXPECT_FALSE(std::filesystem::exists(d.file("a.txt.bak")));
  first.release();
  r = run_program("drops scale 2 '" + d.path().string() + "' --save");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::file_bytes(d.file("a.txt")), "1/50 x\r\n");
  // Without --save nothing is locked: reading goes on while another program writes.
  ASSERT_TRUE(first.acquire(d.path(), 0, why));
  EXPECT_EQ(run_program("drops scale 2 '" + d.path().string() + "'").code, 0);
}

// A backup that fails, and a file that is not text, are named; only files
// that have a backup are said to have one, and the exit code says it failed.
TEST(DropsCmd, SaveNamesMissingBackupsAndSkipsBinaryFiles) {
  test::TempDir d;
  test::write_bytes(d.file("a.txt"), "1/100 x\r\n");
  test::write_bytes(d.file("b.txt"), "1/100 y\r\n");
  const std::string binary("1/10 z\r\n\0\0\x7f", 11);
  test::write_bytes(d.file("c.txt"), binary);
  std::filesystem::create_directories(d.file("b.txt.bak") + "/keep");
  CmdRun r = drops({"scale", "2", d.path().string(), "--save"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("警告：无法备份 " + d.file("b.txt")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("跳过：不是文本文件（含 NUL 字节），未处理：" + d.file("c.txt")), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("均已备份"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("已保存 2 个文件，其中 1 个未能备份"), std::string::npos) << r.out;
  EXPECT_EQ(test::file_bytes(d.file("a.txt")), "1/50 x\r\n");
  EXPECT_EQ(test::file_bytes(d.file("a.txt.bak")), "1/100 x\r\n");
  EXPECT_EQ(test::file_bytes(d.file("b.txt")), "1/50 y\r\n");
  EXPECT_EQ(test::file_bytes(d.file("c.txt")), binary);
  EXPECT_FALSE(std::filesystem::exists(d.file("c.txt.bak")));
}

TEST(DropsCmd, DiagnoseRepairAndAnalyze) {
  TempDir d;
  make_folder(d);
  CmdRun diag = drops({"diagnose", d.path().string()});
  EXPECT_EQ(diag.code, 0) << diag.err;
  EXPECT_NE(diag.out.find("【智能诊断报告】共 3 个爆率文件\n"), std::string::npos) << diag.out;
  EXPECT_NE(diag.out.find("    ⚠ 重复掉落：祖玛头盔（1/50、1/50）\n"), std::string::npos) << diag.out;
  EXPECT_NE(diag.out.find("汇总：空文件 1 个，含重复掉落 1 个，异常行 1 个\n"), std::string::npos);

  const std::string before = file_bytes(d.file("b.db"));
  CmdRun dry = drops({"repair", d.path().string()});
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(last_line(dry.out), "files=3 merged=1 fixed=1 adjusted=0");
  EXPECT_NE(dry.out.find("合计修复：2 处问题\n"), std::string::npos) << dry.out;
  EXPECT_EQ(file_bytes(d.file("b.db")), before);
  CmdRun saved = drops({"repair", d.path().string(), "--save"});
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(file_bytes(d.file("b.db")), "1/50 \xD7\xE6\xC2\xEA\xCD\xB7\xBF\xF8\r\n1/100 \xCC\xFA\xBD\xA3\r\n\xC2\xD2\xC2\xEB\xD0\xD0\r\n");
  EXPECT_EQ(file_bytes(d.file("b.db.bak")), before);
  EXPECT_EQ(last_line(drops({"stats", d.path().string()}).out), "files=3 lines=6 drops=4 dups=0 bad=1 empty=1");

  CmdRun an = drops({"analyze", d.path().string()});
  EXPECT_EQ(an.code, 0);
  EXPECT_NE(an.out.find("经济平衡评分："), std::string::npos);
  EXPECT_NE(an.out.find("\n1. "), std::string::npos);
  EXPECT_EQ(drops({"diagnose"}).code, 2);
  EXPECT_EQ(drops({"diagnose", d.file("nope")}).code, 1);
}

// Gold comes in piles: `1/4	金币	100` drops one pile of 100 coins, so the
// pile counts as one drop in expected output and its amount is reported on
// its own. Lines cut from bloodhero__176-mir2-red/僵尸1.txt lines 1-3 (GBK,
// LF, tabs) and mirbeta__MirServer/牛魔侍卫.txt lines 1 and 6 (GBK, CRLF,
// numerator 10); the 元宝 lines and the item count `万年雪霜 2` are of the
// same shape.
TEST(DropsCmd, GoldPilesCountAsOneDropEach) {
  TempDir d;
  write_bytes(d.file("僵尸1.txt"), encode_gbk("1/4\t金币\t100\n1/50\t金币\t200\n1/20\t金创药(中量)\n"));
  write_bytes(d.file("牛魔侍卫.txt"),
              encode_gbk("10/100     金币 500\r\n10/30    万年雪霜 2\r\n1/10 元宝 50\r\n1/5 绑定元宝 20\r\n"));
  // By hand: 金币 .25 + .02 + .1 = .37 drops, 金创药(中量) .05, 万年雪霜 1/3 × 2,
  // 元宝 .1, 绑定元宝 .2; total 1.3867. Currency .67 of it is 48%: the middle
  // branch. Coins .25×100 + .02×200 + .1×500 = 79; ingots .1×50 + .2×20 = 9.
  CmdRun an = drops({"analyze", d.path().string()});
  EXPECT_EQ(an.code, 0) << an.err;
  EXPECT_EQ(an.out.substr(0, an.out.find("\n\n")),
            "经济平衡评分：65\n通胀风险：中\n物品种类：5  掉落条目：7\n总期望产出：1.39 件/怪\n"
            "货币数额：金币 79 / 元宝 9");
  EXPECT_NE(an.out.find("牛魔侍卫\t精英/统领\t4\t18.33%\t1.07\n僵尸1\t普通怪物\t3\t10.67%\t0.32\n"), std::string::npos)
      << an.out;
  EXPECT_NE(an.out.find("物品\t档次\t期望产出\n万年雪霜\t普通物品\t0.67\n金币\t货币类\t0.37\n绑定元宝\t货币类\t0.20\n"
                        "元宝\t货币类\t0.10\n金创药(中量)\t消耗品\t0.05\n"),
            std::string::npos)
      << an.out;
  EXPECT_NE(an.out.find("\n1. 货币类掉落占比 48%，略高，建议适度控制货币产出\n"), std::string::npos) << an.out;

  // The figures summed from the files' bytes follow the same rule.
  CmdRun st = drops({"stats", d.path().string()});
  EXPECT_EQ(st.code, 0) << st.err;
  EXPECT_NE(st.out.find("经济评分：65（通胀风险：中）\n货币数额：金币 79 / 元宝 9\n建议：货币类掉落占比 48%，略高，建议适度控制货币产出\n"),
            std::string::npos)
      << st.out;

  CmdRun diag = drops({"diagnose", d.path().string()});
  EXPECT_NE(diag.out.find("■ 僵尸1（3 条掉落）\n    期望每只怪物掉落：约 0.32 件\n"), std::string::npos) << diag.out;
  EXPECT_NE(diag.out.find("■ 牛魔侍卫（4 条掉落）\n    期望每只怪物掉落：约 1.07 件\n"), std::string::npos) << diag.out;
}

// On every stock classic server gold piles made the currency share 96–100%:
// the analysis of the real folders must not read them as inflation.
TEST(DropsCmd, RealGoldPilesAreNotInflation) {
  const std::filesystem::path real = std::filesystem::path(LZK_REALDATA) / "monitems";
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real files at " << real;
  for (const char* source : {"bloodhero__176-mir2-red", "mirbeta__MirServer"}) {
    const std::string dir = (real / source).string();
    CmdRun an = drops({"analyze", dir});
    EXPECT_EQ(an.out.find("严重通货膨胀"), std::string::npos) << source;
    const size_t at = an.out.find("总期望产出：");
    ASSERT_NE(at, std::string::npos) << source;
    const double total = std::strtod(an.out.c_str() + at + std::string("总期望产出：").size(), nullptr);
    EXPECT_GT(total, 1000) << source;
    EXPECT_LT(total, 10000) << source;
    EXPECT_NE(an.out.find("货币数额：金币 "), std::string::npos) << source;
    CmdRun st = drops({"stats", dir});
    EXPECT_EQ(st.out.find("严重通货膨胀"), std::string::npos) << source;
  }
}

// Runs with custom_schemes.json in a folder of the test's own.
struct HomeDir {
  TempDir dir;
  HomeDir() { ::setenv("LANZHOU_HOME", dir.path().c_str(), 1); }
  ~HomeDir() { ::unsetenv("LANZHOU_HOME"); }
};

TEST(DropsCmd, SchemesListsPresetsAndCustomOnesAndSchemeUsesThem) {
  HomeDir home;
  write_bytes(home.dir.file("custom_schemes.json"),
              R"({"我的方案": {"mult": {"currency": 1.0, "ultimate": 2.0, "mid": 1.5, "consumable": 2.0, "normal": 4},)"
              R"( "desc": "自定义方案", "created": "2024-05-01 13:07"},)"
              R"( "高爆服": {"mult": {"currency": 1, "ultimate": 1, "mid": 1, "consumable": 1, "normal": 1}}})");
  CmdRun r = drops({"schemes"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("高爆服\tpreset\t2.0\t6.0\t8.0\t5.0\t5.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("我的方案\tcustom\t1.0\t2.0\t1.5\t2.0\t4.0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("高爆服\tcustom\t1.0\t1.0\t1.0\t1.0\t1.0\n"), std::string::npos) << r.out;

  TempDir d;
  write_bytes(d.file("a.txt"), "1/100 x\r\n");
  EXPECT_EQ(last_line(drops({"scheme", "我的方案", d.path().string()}).out), "files=1 lines=1 drops=1 changed=1");
  // The preset wins the shared name; custom: picks the operator's (all ×1).
  EXPECT_EQ(last_line(drops({"scheme", "高爆服", d.path().string()}).out), "files=1 lines=1 drops=1 changed=1");
  EXPECT_EQ(last_line(drops({"scheme", "custom:高爆服", d.path().string()}).out), "files=1 lines=1 drops=1 changed=0");
  CmdRun unknown = drops({"scheme", "没有", d.path().string()});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("我的方案"), std::string::npos);

  // A file that parses but is not an object cannot be read.
  write_bytes(home.dir.file("custom_schemes.json"), "[]");
  CmdRun bad = drops({"schemes"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("自定义方案文件无法读取"), std::string::npos) << bad.err;
  EXPECT_NE(bad.out.find("高爆服\tpreset"), std::string::npos);
}

// On real folders: every verb runs, and after a saved repair the diagnosis
// and the dashboard find no duplicate left and nothing else changed count.
TEST(DropsCmd, RepairOnRealFolders) {
  const std::filesystem::path real = std::filesystem::path(LZK_REALDATA) / "monitems";
  if (!std::filesystem::is_directory(real)) GTEST_SKIP() << "no real data at " << real;
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    if (!entry.is_directory()) continue;
    TempDir d;
    size_t copied = 0;
    for (const auto& f : std::filesystem::directory_iterator(entry.path())) {
      if (!f.is_regular_file()) continue;
      std::filesystem::copy_file(f.path(), d.path() / f.path().filename());
      std::filesystem::permissions(d.path() / f.path().filename(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      ++copied;
    }
    if (copied == 0) continue;
    const std::string name = entry.path().filename().string();
    CmdRun diag = drops({"diagnose", d.path().string()});
    EXPECT_EQ(diag.code, 0) << name << diag.err;
    CmdRun stats_before = drops({"stats", d.path().string()});
    CmdRun rep = drops({"repair", d.path().string(), "--save"});
    EXPECT_EQ(rep.code, 0) << name << rep.err;
    EXPECT_EQ(rep.out.find("files="), rep.out.rfind("files=")) << name;
    CmdRun after = drops({"diagnose", d.path().string()});
    EXPECT_NE(after.out.find("含重复掉落 0 个，异常行 0 个"), std::string::npos) << name << "\n" << after.out;
    EXPECT_EQ(after.out.find("必掉且数量大"), std::string::npos) << name;
    CmdRun stats_after = drops({"stats", d.path().string()});
    EXPECT_NE(last_line(stats_after.out).find(" dups=0 "), std::string::npos) << name << last_line(stats_after.out);
    EXPECT_EQ(drops({"analyze", d.path().string()}).code, 0) << name;
    // A second repair finds nothing more to do.
    EXPECT_NE(last_line(drops({"repair", d.path().string()}).out).find("merged=0 fixed=0 adjusted=0"), std::string::npos)
        << name;
  }
}

}  // namespace
}  // namespace lzk


namespace lzk {
namespace {

// An argument that is not a verb names a folder or file for the desktop: the
// program goes on to start the desktop (here without a display, so it says
// that), and a name that is neither is refused with the name.
TEST(DropsCmd, PathArgumentStartsTheDesktop) {
  TempDir d;
  make_folder(d);
  const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  for (const std::string& path : {d.path().string(), d.file("a.txt")}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    CmdRun r = run_program_with(no_display, "'" + path + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(LZK_TEST_HAVE_DESKTOP ? "未检测到图形界面" : "此版本未包含桌面版"), std::string::npos) << r.err;
  }
  CmdRun missing = run_program_with(no_display, "'" + d.file("无此目录") + "'");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("未知参数「" + d.file("无此目录") + "」，也不是已有的目录或文件"), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace lzk
