// The program's writers as an operator meets them: several runs at once on
// one document, saves that change nothing, the mode of the accounts file,
// failures that must not be reported as success, values the server files
// cannot hold. Each case runs the real program in a fresh LANZHOU_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

using test::Program;

// Nothing inside s is escaped, so s must hold no single quote. It must hold no blanks or shell
// signs either when the result goes through shell(), which quotes the whole script again: the
// inner marks then close and reopen the outer pair.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The shell words that run the program with `args` in `home`.
std::string command(const fs::path& home, std::string args) {
  // Each pass replaces one marker, six characters long, until find() sees none. A home path that
  // itself held the marker would keep the loop going for ever.
  for (size_t at; (at = args.find("{home}")) != std::string::npos;) args.replace(at, 6, home.string());
  // The variables go through env, not a plain NAME=value prefix, so that the result is one
  // ordinary command which can also stand behind "timeout 20", as the FIFO test needs.
  return "env LANZHOU_HOME=" + quoted(home.string()) + " XDG_CONFIG_HOME=" + quoted((home / "config").string()) + " " +
         quoted(LZK_BINARY) + " " + args;
}

// The redirection sits outside the quoted script and so covers all that bash starts; messages on
// standard error can then be searched in the same output.
Program shell(const std::string& script) { return test::run_shell("bash -c " + quoted(script) + " 2>&1"); }

// The exit code is the program's, because a pipeline answers with the code of its last command.
// printf adds no newline, so an empty input is plain end of file, and a command that asks for
// input cannot hang on a terminal.
Program run(const fs::path& home, const std::string& args, const std::string& input = "") {
  return shell("cd " + quoted(home.string()) + " && printf %s " + quoted(input) + " | " + command(home, args));
}

// Runs every command at the same moment; the exit codes in order.
std::vector<int> run_together(const fs::path& home, const std::vector<std::string>& commands) {
  // A newline, not &&, ends the cd, so that each background job below is a statement of its own.
  std::string script = "cd " + quoted(home.string()) + "\n";
  for (size_t i = 0; i < commands.size(); ++i) {
    // Every job writes its exit code to its own file, code0, code1 and so on, since a bare wait
    // does not hand back the codes of the jobs. The password is piped to all of them, though it is
    // there for the accounts commands.
    script += "( printf 'pw123456' | " + command(home, commands[i]) + " >/dev/null 2>&1; echo $? > " +
              quoted((home / ("code" + std::to_string(i))).string()) + " ) &\n";
  }
  // Without this the shell could end while jobs are still running, and the code files would be
  // read too early.
  script += "wait\n";
  shell(script);
  std::vector<int> codes;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::string c = file_bytes((home / ("code" + std::to_string(i))).string());
    // An empty file becomes -1, which no exit code equals, so the caller's comparison fails with
    // the command named; std::stoi would throw on it. The newline that echo leaves is ignored by
    // stoi.
    codes.push_back(c.empty() ? -1 : std::stoi(c));
  }
  return codes;
}

// Counts matches that do not overlap, as the search resumes behind each one: "a\r\nb\r\n" holds
// "\r\n" twice. The piece must not be empty, or the search would stay at the same place for ever.
size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// UTF-16 bytes, with the byte-order mark of `big_endian`, of UTF-8 text of
// the Basic Multilingual Plane.
std::string utf16(const std::string& text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  // The text must be well-formed UTF-8, because the bytes after a lead byte are read without a
  // check. Characters beyond the plane, such as emoji, would need surrogate pairs, which are not
  // built here.
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t len = 1;
    // The three-byte case has to be tested first, as its lead bytes are also above 0xC0. Worked
    // through for 你, bytes E4 BD A0: 0x4000 | 0x0F40 | 0x20 gives 0x4F60, written as 4F 60
    // big-endian and 60 4F little-endian.
    if (c >= 0xE0) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    }
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
    i += len;
  }
  return out;
}

// A registered, current version with one zone.
fs::path version(const fs::path& home) {
  // The tree has to be complete before "versions add" runs, and the zone comes last because "zones
  // add" works on the current version. Checks are EXPECT, not ASSERT, since ASSERT needs a
  // function that returns void.
  const fs::path root = home / "v/Server";
  fs::create_directories(root / "Mir200/Envir/MonItems");
  // Later tests lean on these values: GamePort is set to the same 7000 to prove that nothing is
  // saved, and DBPort, LoginPort and MsgPort are changed by three runs at once.
  write_bytes((root / "Mir200/Mir200.ini").string(),
              "[Server]\r\nGamePort=7000\r\nDBPort=6000\r\nLoginPort=5000\r\nMsgPort=4000\r\nRunPort=3000\r\n"
              "GatePort=2000\r\n");
  // One line only; the test of parallel runs counts this one plus the three it adds.
  write_bytes((root / "Mir200/Envir/MapInfo.txt").string(), "[0 bq]\r\n");
  write_bytes((root / "Mir200/Envir/Npcs.txt").string(), "");
  write_bytes((root / "Mir200/Envir/MonItems/a.txt").string(), "1/2 x\r\n");
  Program add = run(home, "versions add " + quoted(root.string()));
  EXPECT_EQ(add.code, 0) << add.output;
  Program zone = run(home, "zones add 一区");
  EXPECT_EQ(zone.code, 0) << zone.output;
  return root;
}

// An immutable file cannot be removed or replaced, even by root.
struct Immutable {
  fs::path path;
  // True only if the flag was really set, so the destructor undoes no more than the constructor
  // did and a test can tell that it has to skip.
  bool ok = false;
  explicit Immutable(fs::path p) : path(std::move(p)) {
    // Setting the flag needs privileges and a file system that knows it. The refusal is silenced
    // here and shows up as ok being false.
    ok = std::system(("chattr +i " + quoted(path.string()) + " 2>/dev/null").c_str()) == 0;
  }
  // The flag must be off before the temporary folder is deleted, so a guard has to be declared
  // after its TempDir: locals are destroyed in reverse order.
  ~Immutable() {
    if (ok) (void)std::system(("chattr -i " + quoted(path.string())).c_str());
  }
};

TEST(Readers, Utf16ListsAndScriptsAreTextOtherNulFilesAreNot) {
  TempDir home;
  // Notepad's "Unicode": UTF-16 LE with its mark, CRLF.
  write_bytes((home.path() / "list.txt").string(), utf16("神秘之剑\r\n幻影披风 x2\r\n", false));
  Program imp = run(home.path(), "items import {home}/list.txt");
  EXPECT_EQ(imp.code, 0) << imp.output;
  const std::string items = run(home.path(), "items list").output;
  // The newline on both sides makes this a match of the whole line: a byte-order mark stuck to the
  // first name, a leftover CR or a kept "x2" on the second would all fail it.
  EXPECT_NE(items.find("\n神秘之剑\n"), std::string::npos) << items;
  EXPECT_NE(items.find("\n幻影披风\n"), std::string::npos) << items;
  // Zero bytes in the listing would mean that the UTF-16 had been taken in byte by byte.
  EXPECT_EQ(items.find(std::string(1, '\0')), std::string::npos);
  EXPECT_NE(imp.output.find("已导入 2 个新物品"), std::string::npos) << imp.output;

  const std::string script = utf16("[@main]\r\n#IF\r\n#ACT\r\nSENDMSG 0 你好\r\n", true);
  write_bytes((home.path() / "npc.txt").string(), script);
  Program fmt = run(home.path(), "scripts format --write {home}/npc.txt");
  EXPECT_EQ(fmt.code, 0) << fmt.output;
  const std::string after = file_bytes((home.path() / "npc.txt").string());
  ASSERT_GE(after.size(), 2u);
  // Formatting in place must keep the encoding it found: the big-endian mark is still there and
  // the size is a whole number of two-byte units.
  EXPECT_EQ(after.substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(after.size() % 2, 0u);
  // substr(2) drops the mark that utf16() puts in front, as the file has it only at its start. The
  // four spaces are the indent the formatter gives a line below #ACT.
  EXPECT_NE(after.find(utf16("    SENDMSG 0 你好\r\n", true).substr(2)), std::string::npos);

  // The length is spelled out because a zero byte would end a C string early: 3 bytes for 甲, 1
  // zero, 3 for 乙 and 2 for CRLF make 9.
  write_bytes((home.path() / "bin.txt").string(), std::string("甲\0乙\r\n", 9));
  for (const char* args : {"items import {home}/bin.txt", "scripts check {home}/bin.txt", "scripts format --write {home}/bin.txt"}) {
    Program p = run(home.path(), args);
    EXPECT_EQ(p.code, 1) << args << p.output;
    EXPECT_NE(p.output.find("不是文本文件"), std::string::npos) << args << p.output;
  }
  // The refusal must come before any write, even with --write given.
  EXPECT_EQ(file_bytes((home.path() / "bin.txt").string()), std::string("甲\0乙\r\n", 9));
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and here nobody
// does. The program therefore has to look at the kind of file before it waits for data.
TEST(Readers, FifoNamedLikeAListIsRefusedAtOnce) {
  TempDir home;
  const fs::path fifo = home.path() / "list.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* args : {"items import {home}/list.txt", "scripts check {home}/list.txt",
                           "scripts format {home}/list.txt"}) {
    // A program that waited on the FIFO would be ended by timeout (124).
    Program q = shell("cd " + quoted(home.path().string()) + " && timeout 20 " + command(home.path(), args) + " </dev/null");
    EXPECT_EQ(q.code, 1) << args << q.output;
    EXPECT_NE(q.output.find("不是普通文件"), std::string::npos) << args << q.output;
  }
}

// Guards against lost updates: if two runs read the same old document, the later save would wipe
// out the earlier one's entry although both report success. So the exit codes are checked first
// and then the contents of each document.
TEST(Writers, TwentyAtOnceKeepEveryChange) {
  TempDir home;
  const fs::path root = version(home.path());
  for (int i = 0; i < 3; ++i) fs::create_directories(home.path() / ("more" + std::to_string(i)) / "Mir200");
  std::vector<std::string> cmds;
  for (int i = 0; i < 5; ++i) cmds.push_back("items add 并发物品" + std::to_string(i));
  for (int i = 0; i < 3; ++i) cmds.push_back("accounts add 用户" + std::to_string(i));
  for (int i = 0; i < 3; ++i) cmds.push_back("zones add 并发区" + std::to_string(i));
  for (int i = 0; i < 3; ++i) cmds.push_back("versions add " + quoted((home.path() / ("more" + std::to_string(i))).string()));
  for (int i = 0; i < 3; ++i) cmds.push_back("versions add-map " + std::to_string(100 + i) + " 并发地图" + std::to_string(i));
  for (const char* kv : {"DBPort 6100", "LoginPort 5100", "MsgPort 4100"}) cmds.push_back(std::string("versions set-port ") + kv);
  // 5 items, 3 accounts, 3 zones, 3 versions, 3 maps and 3 ports.
  ASSERT_EQ(cmds.size(), 20u);
  std::vector<int> codes = run_together(home.path(), cmds);
  for (size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(codes[i], 0) << cmds[i];

  const std::string items = run(home.path(), "items list").output;
  for (int i = 0; i < 5; ++i) EXPECT_NE(items.find("并发物品" + std::to_string(i)), std::string::npos) << i;
  const std::string accounts = run(home.path(), "accounts list").output;
  for (int i = 0; i < 3; ++i) EXPECT_NE(accounts.find("用户" + std::to_string(i)), std::string::npos) << accounts;
  const std::string zones = run(home.path(), "zones list").output;
  for (int i = 0; i < 3; ++i) EXPECT_NE(zones.find("并发区" + std::to_string(i)), std::string::npos) << zones;
  const std::string versions = run(home.path(), "versions list").output;
  // One line per version: the one from version() and the three added here.
  EXPECT_EQ(count_of(versions, "\n"), 4u) << versions;
  const std::string maps = file_bytes((root / "Mir200/Envir/MapInfo.txt").string());
  // The line "[0 bq]" that version() wrote plus maps 100, 101 and 102.
  EXPECT_EQ(count_of(maps, "\r\n"), 4u) << maps;
  const std::string ini = file_bytes((root / "Mir200/Mir200.ini").string());
  // All three ports live in one ini file, so a run that saved a stale copy would bring back an old
  // value such as DBPort=6000.
  for (const char* v : {"DBPort=6100", "LoginPort=5100", "MsgPort=4100"}) EXPECT_NE(ini.find(v), std::string::npos) << ini;
}

// A needless save would do harm here: the backup would be overwritten with a copy of the current
// file, and the older state it held would be gone.
TEST(Writers, SaveThatChangesNothingKeepsFileAndBackup) {
  TempDir home;
  const fs::path d = home.path() / "d";
  fs::create_directories(d);
  const std::string body = "1/2 金币\r\n1/10 屠龙刀\r\n";
  for (const char* name : {"鸡.txt", "鹿.txt"}) {
    write_bytes((d / name).string(), body);
    write_bytes((d / (std::string(name) + ".bak")).string(), "older backup\r\n");
  }
  struct stat before {};
  ASSERT_EQ(::stat((d / "鸡.txt").c_str(), &before), 0);
  // The keyword occurs in neither file, so the multiplication touches no line and --save has
  // nothing to write.
  Program p = run(home.path(), "drops keyword 不存在的物品名 mult 0.5 " + quoted(d.string()) + " --save");
  EXPECT_EQ(p.code, 0) << p.output;
  EXPECT_NE(p.output.find("没有文件需要保存"), std::string::npos) << p.output;
  for (const char* name : {"鸡.txt", "鹿.txt"}) {
    EXPECT_EQ(file_bytes((d / name).string()), body);
    EXPECT_EQ(file_bytes((d / (std::string(name) + ".bak")).string()), "older backup\r\n") << name;
  }
  struct stat after {};
  ASSERT_EQ(::stat((d / "鸡.txt").c_str(), &after), 0);
  // Equal bytes alone would not show a rewrite. A file swapped in by rename normally has another
  // inode number, so the number must stay the same.
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even replaced by a copy of itself

  // One file changed, one not: the count says one.
  Program q = run(home.path(), "drops keyword 屠龙刀 mult 0.5 " + quoted((d / "鸡.txt").string()) + " --save");
  EXPECT_EQ(q.code, 0) << q.output;
  EXPECT_NE(q.output.find("1 个文件"), std::string::npos) << q.output;

  // A port set to the value it has: no .bak appears.
  const fs::path root = version(home.path());
  Program same = run(home.path(), "versions set-port GamePort 7000");
  EXPECT_EQ(same.code, 0) << same.output;
  EXPECT_FALSE(fs::exists(root / "Mir200/Mir200.ini.bak"));
}

TEST(Writers, AccountsFileIsOwnerOnly) {
  TempDir home;
  Program p = run(home.path(), "accounts add 管理员 --admin", "pw123456");
  ASSERT_EQ(p.code, 0) << p.output;
  struct stat st {};
  ASSERT_EQ(::stat((home.path() / "accounts.json").c_str(), &st), 0);
  // The mask strips the file-type bits that st_mode also carries; what is left must be read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file someone opened up is closed again by the next save.
  fs::permissions(home.path() / "accounts.json", fs::perms(0644));
  ASSERT_EQ(run(home.path(), "accounts add 操作员", "pw123456").code, 0);
  ASSERT_EQ(::stat((home.path() / "accounts.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each row makes one file immutable and runs a command that has to change or delete it. The
// command must answer 1, name the failure and not print its success line as well.
TEST(Writers, FailuresAreNotReportedAsSuccess) {
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path& home)> setup;  // the file to make immutable
    std::string args;
    std::string must_say;
    std::string must_not_say;
  };
  const Row rows[] = {
      {"undeploy with a file it cannot delete",
       [](const fs::path& h) {
         const fs::path root = h / "srv";
         fs::create_directories(root / "Mir200/Envir/MapQuest_def");
         write_bytes((root / "Mir200/Envir/MapQuest_def/假人系统.txt").string(), "x\r\n");
         write_bytes((root / "Mir200/Envir/MapQuest_def/假人配置.ini").string(), "y\r\n");
         // Only one of the two files is locked, so the other can still be deleted; a partial
         // removal has to count as a failure too.
         return root / "Mir200/Envir/MapQuest_def/假人配置.ini";
       },
       "fakeplayers undeploy {home}/srv", "无法删除", "已卸载假人系统"},
      {"versions add whose registry cannot be saved",
       [](const fs::path& h) {
         fs::create_directories(h / "v2/Mir200");
         // The registry is written by hand because the flag can only be set on a file that exists.
         write_bytes((h / "versions.json").string(), "{\"versions\": [], \"current\": null}");
         return h / "versions.json";
       },
       "versions add {home}/v2", "版本清单未能保存", "OK"},
      {"scan --repair that cannot write",
       [](const fs::path& h) {
         const fs::path root = version(h);
         const fs::path gate = root / "LoginSrv.ini";
         // 99999 is above 65535, the highest port number, which gives the scan a problem to repair
         // in the very file that is locked.
         write_bytes(gate.string(), "GatePort = 99999\r\n");
         return gate;
       },
       "versions scan --repair", "1 个未能修复", "已修复 1 个问题"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir home;
    // Setup runs before the guard is made, so the commands inside version() can still write.
    const fs::path locked = r.setup(home.path());
    Immutable guard(locked);
    // Skipping leaves the whole test, not just this row, so the remaining rows do not run either.
    if (!guard.ok) GTEST_SKIP() << "chattr +i is not available here";
    Program p = run(home.path(), r.args);
    EXPECT_EQ(p.code, 1) << p.output;
    EXPECT_NE(p.output.find(r.must_say), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find(r.must_not_say), std::string::npos) << p.output;
  }
}

// GBK has no code for emoji. The refusal has to come when the value is entered or used, and it has
// to show the character, so that the operator can find it.
TEST(Writers, ValuesGbkCannotHoldAreRefusedWhereEntered) {
  TempDir home;
  version(home.path());
  Program zone = run(home.path(), "zones add 名😀");
  EXPECT_EQ(zone.code, 1) << zone.output;
  EXPECT_NE(zone.output.find("😀"), std::string::npos) << zone.output;
  // No part of the refused name may be stored, not even with the emoji dropped or replaced.
  EXPECT_EQ(run(home.path(), "zones list").output.find("名"), std::string::npos);

  write_bytes((home.path() / "deploy.json").string(), "{\"fake_password\": \"pw😀x\"}");
  write_bytes((home.path() / "fake.json").string(), "{}");
  Program fake = run(home.path(), "fakeplayers generate {home}/fake.json {home}/out");
  EXPECT_EQ(fake.code, 1) << fake.output;
  EXPECT_NE(fake.output.find("😀"), std::string::npos) << fake.output;
  // The bad password must be noticed before the script file is written, so that no half-finished
  // output is left.
  EXPECT_FALSE(fs::exists(home.path() / "out/假人系统.txt"));

  // Overwrites the earlier deploy.json, so this run is judged by the scan password alone. It uses
  // the version registered at the top of the test.
  write_bytes((home.path() / "deploy.json").string(), "{\"scan_new_password\": \"pw😀x€é\"}");
  Program scan = run(home.path(), "versions scan --repair");
  EXPECT_EQ(scan.code, 1) << scan.output;
  EXPECT_NE(scan.output.find("😀"), std::string::npos) << scan.output;
}

TEST(Writers, UnreadableDeployJsonIsAnError) {
  TempDir home;
  // The JSON breaks off inside a key. Falling back to defaults would silently drop the operator
  // named in it, so a reading and a writing command must both stop.
  write_bytes((home.path() / "deploy.json").string(), "{\"operator\": \"甲\", \"fake_pass");
  for (const char* args : {"items list", "items add 新物品"}) {
    Program p = run(home.path(), args);
    EXPECT_EQ(p.code, 1) << args << p.output;
    EXPECT_NE(p.output.find("deploy.json 无法读取"), std::string::npos) << p.output;
  }
  // The adding command must have been refused before it created the library.
  EXPECT_FALSE(fs::exists(home.path() / "items.json"));
}

TEST(Writers, ItemNamesAreBounded) {
  TempDir home;
  // The limit is tested from both sides: 65 characters are refused here, and 64 are accepted
  // below.
  Program longer = run(home.path(), "items add " + std::string(65, 'x'));
  EXPECT_EQ(longer.code, 1) << longer.output;
  EXPECT_NE(longer.output.find("物品名过长"), std::string::npos) << longer.output;
  Program control = run(home.path(), "items add 甲\x01乙");
  EXPECT_EQ(control.code, 1) << control.output;
  EXPECT_EQ(run(home.path(), "items add " + std::string(64, 'y')).code, 0);

  // A drop folder with one huge one-line file: the library stays readable.
  const fs::path d = home.path() / "drops";
  fs::create_directories(d);
  // A single item name of 3 MiB. The scan must pass over it and still succeed, taking the usable
  // name from the other file.
  write_bytes((d / "big.txt").string(), "1/2 " + std::string(3 * 1024 * 1024, 'z'));
  write_bytes((d / "small.txt").string(), "1/2 \xD5\xE6\xC3\xFB\r\n");  // GBK 真名
  Program scan = run(home.path(), "items scan " + quoted(d.string()));
  EXPECT_EQ(scan.code, 0) << scan.output;
  const std::string list = run(home.path(), "items list").output;
  EXPECT_NE(list.find("真名"), std::string::npos);
  EXPECT_EQ(list.find("zzzz"), std::string::npos);
  for (const auto& name : test::names_in(home.path())) {
    if (name.starts_with("items")) {
      // The prefix also catches any sibling whose name starts the same way, so the huge name
      // cannot hide in a copy beside the library.
      EXPECT_LT(fs::file_size(home.path() / name), 64u * 1024) << name;
    }
  }
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// The input pictures already lie where the output goes. Copying them one after the other would put
// TWO into shot_1.jpg and then copy that same TWO into shot_2.jpg, losing ONE.
TEST(Writers, SecondSiteGenerationKeepsEveryPicture) {
  TempDir home;
  const fs::path out = home.path() / "site";
  fs::create_directories(out / "images");
  write_bytes((out / "images/shot_1.jpg").string(), "ONE");
  write_bytes((out / "images/shot_2.jpg").string(), "TWO");
  write_bytes((out / "images/logo.png").string(), "LOGO");
  // Pictures taken from the output's own images/: swapped, and one already in place.
  write_bytes((out / "site.json").string(),
              R"({"screenshots": ["images/shot_2.jpg", "images/shot_1.jpg"], "logo": "images/logo.png"})");
  struct stat st {};
  ASSERT_EQ(::stat((out / "images/logo.png").c_str(), &st), 0);
  const ino_t logo_before = st.st_ino;
  Program p = run(home.path(), "site generate {home}/site/site.json {home}/site");
  ASSERT_EQ(p.code, 0) << p.output;
  // The first screenshot listed becomes shot_1.jpg, and that was the old shot_2.jpg; the second
  // goes the other way.
  EXPECT_EQ(file_bytes((out / "images/shot_1.jpg").string()), "TWO");
  EXPECT_EQ(file_bytes((out / "images/shot_2.jpg").string()), "ONE");
  EXPECT_EQ(file_bytes((out / "images/logo.png").string()), "LOGO");
  ASSERT_EQ(::stat((out / "images/logo.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, logo_before) << "a picture that is its own destination is not copied";
  // A name with a leading dot would be a temporary copy left behind by the swap.
  for (const auto& name : test::names_in(out / "images")) EXPECT_FALSE(name.starts_with(".")) << name;
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

TEST(Writers, FakePlayerRoundTripGivesTheOperatorsFilesBack) {
  TempDir home;
  write_bytes((home.path() / "deploy.json").string(), R"({"fake_password": "Pw123456"})");
  write_bytes((home.path() / "fake.json").string(), "{}");
  const fs::path srv = home.path() / "srv";
  const fs::path dir = srv / "Mir200/Envir/MapQuest_def";
  fs::create_directories(dir);
  write_bytes((dir / "QFunction-0.txt").string(), "[@main]\r\n");
  // The operator's own files under the names the deployment uses.
  const std::vector<std::pair<fs::path, std::string>> own = {
      {dir / "假人系统.txt", "MINE-S\r\n"}, {dir / "假人配置.ini", "MINE-I\r\n"}, {srv / "假人系统部署说明.txt", "MINE-N\r\n"}};
  for (const auto& [p, b] : own) write_bytes(p.string(), b);
  // And an empty backup folder a failed deployment left.
  fs::create_directories(srv / "假人系统备份_20000101_000000");

  // Two rounds matter: the second deployment replaces the first one's files, not the operator's.
  // Undeploying must therefore bring back what the first round saved and not merely the latest
  // backup.
  for (int round = 0; round < 2; ++round) {
    Program dep = run(home.path(), "fakeplayers deploy {home}/srv {home}/fake.json");
    ASSERT_EQ(dep.code, 0) << dep.output;
    // Shows that the deployment really replaced the files; otherwise the comparison after
    // undeploying would prove nothing.
    for (const auto& [p, b] : own) EXPECT_NE(file_bytes(p.string()), b) << p;
  }
  // An empty backup folder has nothing to restore, and deploying clears it away. That is also why
  // it is missing from the count below.
  EXPECT_FALSE(fs::exists(srv / "假人系统备份_20000101_000000"));
  // Every deployment kept what it replaced.
  size_t backups = 0;
  for (const auto& e : fs::directory_iterator(srv)) {
    if (!e.path().filename().string().starts_with("假人系统备份_")) continue;
    ++backups;
    for (const char* name : {"假人系统.txt.bak", "假人配置.ini.bak", "假人系统部署说明.txt.bak"}) {
      EXPECT_TRUE(fs::exists(e.path() / name)) << e.path() / name;
    }
  }
  // One folder per round. The rounds may follow each other closely, so the second must not reuse
  // the first one's folder.
  EXPECT_EQ(backups, 2u);

  Program un = run(home.path(), "fakeplayers undeploy {home}/srv");
  EXPECT_EQ(un.code, 0) << un.output;
  // Byte for byte the operator's originals, although two deployments lie in between.
  for (const auto& [p, b] : own) EXPECT_EQ(file_bytes(p.string()), b) << p;
  EXPECT_EQ(file_bytes((dir / "QFunction-0.txt").string()), "[@main]\r\n");

  // A tree without such files: the deployment's files go again.
  TempDir clean;
  write_bytes((clean.path() / "deploy.json").string(), R"({"fake_password": "Pw123456"})");
  write_bytes((clean.path() / "fake.json").string(), "{}");
  fs::create_directories(clean.path() / "srv/Mir200/Envir/MapQuest_def");
  write_bytes((clean.path() / "srv/Mir200/Envir/MapQuest_def/QFunction-0.txt").string(), "[@main]\r\n");
  ASSERT_EQ(run(clean.path(), "fakeplayers deploy {home}/srv {home}/fake.json").code, 0);
  ASSERT_EQ(run(clean.path(), "fakeplayers undeploy {home}/srv").code, 0);
  // With nothing to restore, undeploying must delete these files instead of leaving the deployed
  // ones in place.
  EXPECT_FALSE(fs::exists(clean.path() / "srv/Mir200/Envir/MapQuest_def/假人系统.txt"));
  EXPECT_FALSE(fs::exists(clean.path() / "srv/假人系统部署说明.txt"));
}

}  // namespace
}  // namespace lzk
