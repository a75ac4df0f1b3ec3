// Deployment into copies of a real server tree with real QFunction-0.txt
// files: every byte outside the hook kept, the hook added once, the backup
// folder, and an uninstall that gives the original bytes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/text_codec.h"
#include "cli/fakeplayers_cmd.h"
#include "fakeplayers/fake_deploy.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

const fs::path kReal = fs::path(LZK_REALDATA);

// A copy of the real server tree (its small files) with a MapQuest_Def folder;
// without the real files, a bare tree of the same folders.
fs::path copy_tree(const TempDir& d) {
  const fs::path src = kReal / "server_layout" / "mrzhqiang__randall-gee";
  const fs::path v = d.path() / "server";
  if (fs::is_directory(src)) {
    fs::copy(src, v, fs::copy_options::recursive);
  } else {
    fs::create_directories(v / "Mir200" / "Envir");
  }
  for (const auto& e : fs::recursive_directory_iterator(v)) {
    fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  }
  fs::create_directories(v / "Mir200" / "Envir" / "MapQuest_Def");
  return v;
}

std::vector<std::string> log_lines;
FakeLog logger() {
  log_lines.clear();
  return [](const std::string& l) { log_lines.push_back(l); };
}
bool logged(const std::string& l) { return std::find(log_lines.begin(), log_lines.end(), l) != log_lines.end(); }

TEST(FakeDeploy, EngineAndScriptFolderDetection) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: the file system itself finds every case, so the case-exact layout checked here cannot exist";
#endif
  TempDir d;
  const fs::path v = d.path();
  EXPECT_EQ(detect_fake_engine(v), "通用");
  fs::create_directories(v / "mir200" / "envir" / "questdiary");
  EXPECT_EQ(detect_fake_engine(v), "BLUE/LEG");
  EXPECT_EQ(find_fake_script_dir(v, false)->filename(), "questdiary");
  fs::create_directories(v / "Mir200" / "Envir" / "MapQuest_def");  // a second spelling of the folders
  write_bytes((v / "mir200" / "gee.INI").string(), "");
  EXPECT_EQ(detect_fake_engine(v), "GEE");
  write_bytes((v / "mir200" / "Gom.exe").string(), "");
  EXPECT_EQ(detect_fake_engine(v), "GOM");
  TempDir empty;
  auto made = find_fake_script_dir(empty.path(), true);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, empty.path() / "Mir200" / "Envir" / "MapQuest_def");
  EXPECT_EQ(fake_password_problem(""), "未设置假人账号密码：请在程序目录的 deploy.json 中设置 fake_password");
  EXPECT_FALSE(fake_password_problem("a b").empty());
  EXPECT_FALSE(fake_password_problem("a\tb").empty());
  EXPECT_TRUE(fake_password_problem("Abc123").empty());
}

TEST(FakeDeploy, RealQFunctionFilesKeepEveryOtherByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: the file system itself finds every case, so the case-exact layout checked here cannot exist";
#endif
  const fs::path scripts = kReal / "npc_scripts";
  if (!fs::is_directory(scripts)) GTEST_SKIP() << "no real data";
  // GBK without a final line break (dreamHeroK), UTF-8 (cjlaaa), GBK with CRLF (mirbeta).
  for (const char* src : {"dreamHeroK__Mir200/Market_Def/QFunction-0.txt", "cjlaaa__Mir2-GeeM2/market_def/QFunction-0.txt",
                          "mirbeta__MirServer/Market_Def/QFunction-0.txt"}) {
    SCOPED_TRACE(src);
    TempDir d;
    const fs::path v = copy_tree(d);
    const fs::path s = v / "Mir200" / "Envir" / "MapQuest_Def";
    const std::string original = file_bytes((scripts / src).string());
    write_bytes((s / "QFunction-0.txt").string(), original);
    FakeConfig c;
    c.target_dir = "  " + v.string() + " ";  // trimmed for the deployment
    c.count = "7";
    FakeDeployment dep = deploy_fake_players(c, "Secret77", "", logger());
    ASSERT_TRUE(dep.ok) << dep.message;
    EXPECT_EQ(dep.engine, "GOM/GEE");
    EXPECT_EQ(dep.script_dir, s.string());
    EXPECT_TRUE(logged("✅ 已注册到 QFunction-0.txt"));
    const std::string hooked = file_bytes((s / "QFunction-0.txt").string());
    // Every byte of the file stays; a file without a final line break gets one first.
    ASSERT_EQ(hooked.substr(0, original.size()), original);
    const bool utf8 = std::string(src).starts_with("cjlaaa");
    const std::string eol = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string added = hooked.substr(original.size());
    EXPECT_EQ(added.substr(0, eol.size()), eol);
    const std::string block = eol + "; 假人系统启动调用（由岚舟传奇引擎工具添加）" + eol + "[@假人系统启动]" + eol + "#IF" + eol +
                              "#ACT" + eol + "    GOTO @假人系统启动";
    EXPECT_NE(hooked.find(utf8 ? block : encode_gbk(block)), std::string::npos);
    // The backup folder holds the file as it was; the password is nowhere but the script.
    EXPECT_EQ(file_bytes((fs::path(dep.backup_dir) / "QFunction-0.txt.bak").string()), original);
    const std::string ini = file_bytes(dep.ini_path), note = file_bytes(dep.note_path);
    EXPECT_EQ(ini.find("Secret77"), std::string::npos);
    EXPECT_EQ(note.find("Secret77"), std::string::npos);
    for (const auto& l : log_lines) EXPECT_EQ(l.find("Secret77"), std::string::npos) << l;
    EXPECT_NE(file_bytes(dep.script_path).find("CREATEUSER M1 Secret77 M2 M3\r\n"), std::string::npos);
    EXPECT_NE(ini.find(encode_gbk("假人数量=7\r\n")), std::string::npos);

    // A second deployment backs up the first script and leaves the hook as it was.
    FakeDeployment again = deploy_fake_players(c, "Secret77", "", logger());
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(logged("ℹ️ QFunction 已包含假人系统，跳过注册"));
    EXPECT_NE(again.backup_dir, dep.backup_dir);
    EXPECT_TRUE(fs::exists(fs::path(again.backup_dir) / "假人系统.txt.bak"));
    EXPECT_EQ(file_bytes((s / "QFunction-0.txt").string()), hooked);

    // Uninstall: the hook, the two files and the note go; QFunction-0.txt is the original again.
    Result un = undeploy_fake_players(v.string(), logger());
    ASSERT_TRUE(un.ok) << un.message;
    EXPECT_EQ(un.count, 4);
    EXPECT_EQ(file_bytes((s / "QFunction-0.txt").string()), original);
    EXPECT_FALSE(fs::exists(s / "假人系统.txt"));
    EXPECT_FALSE(fs::exists(s / "假人配置.ini"));
    EXPECT_FALSE(fs::exists(v / "假人系统部署说明.txt"));
    EXPECT_EQ(undeploy_fake_players(v.string(), logger()).severity, Severity::Warning);
  }
}

TEST(FakeDeploy, AFailedStepIsNamedNotCalledASuccess) {
  TempDir d;
  const fs::path v = copy_tree(d);
  const fs::path q0 = v / "Mir200" / "Envir" / "MapQuest_Def" / "QFunction-0.txt";
  write_bytes(q0.string(), "[@main]\r\n");
  fs::permissions(q0, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // read-only
  FakeConfig c;
  c.target_dir = v.string();
  c.count = "5";
  FakeDeployment dep = deploy_fake_players(c, "pw", "", logger());
  EXPECT_TRUE(dep.ok);  // the script itself is in place
  EXPECT_EQ(dep.severity, Severity::Warning);
  EXPECT_TRUE(dep.message.starts_with("⚠️ 假人脚本已写入，但以下步骤失败：\n· QFunction-0.txt 注册失败：")) << dep.message;
  // The log does not call it complete either.
  EXPECT_FALSE(logged("🎉 假人系统部署完成！"));
  EXPECT_TRUE(logged("⚠️ 假人系统已部署，但有步骤未完成"));
  EXPECT_EQ(file_bytes(q0.string()), "[@main]\r\n");
  fs::permissions(q0, fs::perms::owner_write, fs::perm_options::add);
}

TEST(FakeDeploy, RefusalsWriteNothing) {
  TempDir d;
  const fs::path v = copy_tree(d);
  auto names = [&] { return test::names_in(v); };
  const auto before = names();
  FakeConfig c;
  c.target_dir = v.string();
  FakeDeployment no_pw = deploy_fake_players(c, "", "", logger());
  EXPECT_FALSE(no_pw.ok);
  EXPECT_NE(no_pw.message.find("fake_password"), std::string::npos);
  c.count = "5000";
  FakeDeployment bad_count = deploy_fake_players(c, "pw", "", logger());
  EXPECT_FALSE(bad_count.ok);
  EXPECT_EQ(bad_count.message, "假人数量必须是 1 到 1000 之间的整数");
  EXPECT_EQ(names(), before);  // no backup folder, no note
  c.target_dir = (d.path() / "nope").string();
  FakeDeployment bad_dir = deploy_fake_players(c, "pw", "", logger());
  EXPECT_EQ(bad_dir.message, "请先选择有效的版本目录！\n\n当前目录：" + c.target_dir);
}

// Real trees keep QFunction-0.txt in Mir200/Envir/Market_Def
// (server_layout/mrzhqiang__randall-gee/_tree.txt lists
// Mir200/Envir/Market_Def/QFunction-0.txt; every npc_scripts source has it in
// Market_Def or market_def), not in the script folder.
TEST(FakeDeploy, HookFileIsFoundWhereRealTreesKeepIt) {
  std::string real_q0 = "[@main]\r\n#IF\r\n#ACT\r\nbreak\r\n";
  const fs::path real_src = kReal / "npc_scripts" / "mirbeta__MirServer" / "Market_Def" / "QFunction-0.txt";
  if (fs::is_regular_file(real_src)) real_q0 = file_bytes(real_src.string());
  struct Case {
    const char* name;
    std::vector<std::string> q0_at;  // relative to Mir200/Envir
    const char* hooked;              // where the hook goes; "" for nowhere
  };
  const Case cases[] = {
      {"Market_Def only", {"Market_Def"}, "Market_Def"},
      {"lower-case market_def", {"market_def"}, "market_def"},
      {"script folder wins", {"MapQuest_Def", "Market_Def"}, "MapQuest_Def"},
      {"none", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const fs::path v = copy_tree(d);
    const fs::path envir = v / "Mir200" / "Envir";
    for (const auto& at : c.q0_at) {
      fs::create_directories(envir / at);
      write_bytes((envir / at / "QFunction-0.txt").string(), real_q0);
    }
    FakeConfig cfg;
    cfg.target_dir = v.string();
    cfg.count = "5";
    FakeDeployment dep = deploy_fake_players(cfg, "pw", "", logger());
    ASSERT_TRUE(dep.ok) << dep.message;
    for (const auto& at : c.q0_at) {
      const std::string now = file_bytes((envir / at / "QFunction-0.txt").string());
      if (at == c.hooked) {
        EXPECT_TRUE(now.starts_with(real_q0)) << at;
        EXPECT_NE(now.find(encode_gbk("[@假人系统启动]")), std::string::npos) << at;
      } else {
        EXPECT_EQ(now, real_q0) << at;
      }
    }
    if (*c.hooked) {
      EXPECT_EQ(dep.severity, Severity::Info) << dep.message;
      EXPECT_TRUE(logged("✅ 已注册到 QFunction-0.txt"));
      // Uninstall finds the hook in the same place and gives the bytes back.
      EXPECT_TRUE(undeploy_fake_players(v.string(), logger()).ok);
      EXPECT_EQ(file_bytes((envir / c.hooked / "QFunction-0.txt").string()), real_q0);
    } else {
      // Without the hook the fake players never start: not a success.
      EXPECT_EQ(dep.severity, Severity::Warning);
      EXPECT_TRUE(dep.message.starts_with("⚠️ 假人脚本已写入，但以下步骤失败：\n· 未找到 QFunction-0.txt，启动调用未注册"))
          << dep.message;
    }
  }
}

struct CmdRun {
  int code;
  std::string out, err;
};
CmdRun fakeplayers(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_fakeplayers(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(FakeCmd, GenerateDeployUndeploy) {
  TempDir home, d;
  test::set_env("LANZHOU_HOME", platform::path_to_utf8(home.path()));
  write_bytes(d.file("c.json"), R"({"count": 5, "birth_map": "0"})");
  CmdRun no_pw = fakeplayers({"generate", d.file("c.json"), d.file("out")});
  EXPECT_EQ(no_pw.code, 1);
  EXPECT_NE(no_pw.err.find("fake_password"), std::string::npos);
  write_bytes(home.file("deploy.json"), R"({"fake_password": "Pw123"})");
  CmdRun gen = fakeplayers({"generate", d.file("c.json"), d.file("out")});
  ASSERT_EQ(gen.code, 0) << gen.err;
  EXPECT_NE(file_bytes(d.file("out") + "/假人系统.txt").find(encode_gbk("MAPMOVE M1 0 N1 N2\r\n")), std::string::npos);
  EXPECT_EQ(file_bytes(d.file("out") + "/假人配置.ini").find(encode_gbk("假人数量=5\r\n")) != std::string::npos, true);

  const fs::path v = copy_tree(d);
  // No QFunction-0.txt anywhere: the hook cannot be registered, exit 1.
  CmdRun unhooked = fakeplayers({"deploy", v.string(), d.file("c.json")});
  EXPECT_EQ(unhooked.code, 1);
  EXPECT_NE(unhooked.err.find("警告：⚠️ 假人脚本已写入，但以下步骤失败：\n· 未找到 QFunction-0.txt，启动调用未注册"),
            std::string::npos)
      << unhooked.err;
  fs::create_directories(v / "Mir200" / "Envir" / "Market_Def");
  write_bytes((v / "Mir200" / "Envir" / "Market_Def" / "QFunction-0.txt").string(), "[@main]\r\n");
  CmdRun dep = fakeplayers({"deploy", v.string(), d.file("c.json")});
  ASSERT_EQ(dep.code, 0) << dep.err;
  EXPECT_NE(dep.out.find("🎉 假人系统已成功部署到版本目录！"), std::string::npos);
  EXPECT_EQ(dep.out.find("Pw123"), std::string::npos);
  CmdRun un = fakeplayers({"undeploy", v.string()});
  EXPECT_EQ(un.code, 0) << un.err;
  EXPECT_NE(un.out.find("已卸载假人系统"), std::string::npos);

  write_bytes(d.file("bad.json"), "[1]");
  EXPECT_EQ(fakeplayers({"generate", d.file("bad.json"), d.file("o2")}).code, 1);
  EXPECT_EQ(fakeplayers({"generate", d.file("missing.json"), d.file("o2")}).code, 1);
  EXPECT_EQ(fakeplayers({"deploy", v.string()}).code, 2);
  EXPECT_EQ(fakeplayers({"fly"}).code, 2);
  test::unset_env("LANZHOU_HOME");
}

}  // namespace
}  // namespace lzk
