// The zone list: checks of hostile records, the JSON file, golden bytes of the generated files.
#include "zones/zone_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/text_codec.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// A file under `dir` as the UTF-8 text the program uses (Chinese names work on Windows too).
std::string at(const fs::path& dir, const std::string& rel) {
  // Both halves go through the platform helpers because on Windows a `fs::path` built straight
  // from a narrow string is read in the active code page, not as UTF-8.
  return platform::path_to_utf8(dir / platform::path_from_utf8(rel));
}

// Ports are passed as text so a test can supply values no integer could hold, such as "70a0" or an
// empty string. Status is left as `ZoneRecord` sets it.
ZoneRecord zone(const std::string& name, const std::string& game, const std::string& db, const std::string& login,
                const std::string& map = "0") {
  ZoneRecord z;
  z.name = name;
  z.game_port = game;
  z.db_port = db;
  z.login_port = login;
  z.map = map;
  return z;
}

// Builds the expected bytes of a generated file: "a\nb" becomes 61 0D 0A 62. Pass bare \n only,
// since an existing \r\n would come out as \r\r\n. Working bytewise before encoding is fine, as no
// multi-byte UTF-8 character contains the byte 0A.
std::string gbk_crlf(const std::string& utf8_lines) {
  std::string crlf;
  for (char c : utf8_lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return encode_gbk(crlf);
}

TEST(Zones, HostileRecordsAreRefused) {
  // Each row spoils one field and keeps the others valid, so a row that gets through points to one
  // lost check. Names matter because they become directory names and batch file text; CON is a
  // reserved device name on Windows.
  const ZoneRecord bad[] = {
      zone("a&calc", "7000", "6000", "5000"),  zone("a|b", "7000", "6000", "5000"),
      zone("a\"b", "7000", "6000", "5000"),    zone("%PATH%", "7000", "6000", "5000"),
      zone("a^b", "7000", "6000", "5000"),     zone("a<b", "7000", "6000", "5000"),
      zone("a>b", "7000", "6000", "5000"),     zone("../up", "7000", "6000", "5000"),
      zone("a\\b", "7000", "6000", "5000"),    zone("", "7000", "6000", "5000"),
      zone("区", "0", "6000", "5000"),         zone("区", "65536", "6000", "5000"),
      zone("区", "70a0", "6000", "5000"),      zone("区", "7000", "-1", "5000"),
      zone("区", "7000", "6000", ""),          zone("区", "7000", "6000", "5000", "0 & del"),
      zone("区", "7000", "6000", "5000", ""),  zone("CON", "7000", "6000", "5000"),
  };
  for (const auto& z : bad) EXPECT_FALSE(zone_problem(z).empty()) << z.name << " " << z.game_port << " " << z.map;
  // An empty string from `zone_problem` means the record is accepted.
  EXPECT_EQ(zone_problem(zone("一区", "7000", "6000", "5000", "D001")), "");
  // 65535 and 1 are the outermost accepted ports, pairing with the refused 65536 and 0 above.
  EXPECT_EQ(zone_problem(zone("二区", "65535", "1", "5001")), "");
}

TEST(Zones, ProposalCountsTheListedZones) {
  // The argument is the number of zones already listed, used as an offset: none gives 7000, while
  // two give 6002 and 5002 for the third zone.
  EXPECT_EQ(proposed_zone(0).game_port, "7000");
  EXPECT_EQ(proposed_zone(2).db_port, "6002");
  EXPECT_EQ(proposed_zone(2).login_port, "5002");
}

TEST(Zones, SaveLoadAndAHostileFileIsNotLoaded) {
  TempDir t;
  std::vector<ZoneRecord> zones = {zone("一区", "7000", "6000", "5000"), zone("二区", "7001", "6001", "5001", "3")};
  // Set to a running state so the check after loading proves that status is reset rather than
  // restored.
  zones[0].status = "运行中";
  ASSERT_TRUE(save_zones(t.path(), zones).ok);
  const std::string json = file_bytes(at(t.path(), ZONE_FILE));
  EXPECT_TRUE(json.starts_with("[\n  {\n    \"name\": \"一区\",\n    \"game_port\": \"7000\",\n    \"db_port\"")) << json;
  ZoneLoad l = load_zones(t.path());
  ASSERT_EQ(l.state, JsonState::Read);
  ASSERT_EQ(l.zones.size(), 2u);
  EXPECT_EQ(l.zones[1].map, "3");
  EXPECT_EQ(l.zones[0].status, ZONE_NOT_STARTED);  // nothing watches the processes

  // This is well-formed JSON with valid ports and map; the & in the name alone makes the whole
  // file count as unreadable, and no zones are returned.
  write_bytes(at(t.path(), ZONE_FILE),
              R"([{"name":"x & del /q C:\\","game_port":"7000","db_port":"6000","login_port":"5000","map":"0"}])");
  l = load_zones(t.path());
  EXPECT_EQ(l.state, JsonState::Unreadable);
  EXPECT_TRUE(l.zones.empty());
  // Saving over it keeps the hostile file aside.
  ASSERT_TRUE(save_zones(t.path(), zones).ok);
  // Only the ".broken-" part of the set-aside file's name is relied on, so the directory is
  // searched instead of opening a fixed name.
  bool aside = false;
  for (auto& e : fs::directory_iterator(t.path())) aside = aside || platform::path_to_utf8(e.path().filename()).find(".broken-") != std::string::npos;
  EXPECT_TRUE(aside);
}

TEST(Zones, GeneratedFilesGoldenBytes) {
  TempDir t;
  std::vector<ZoneRecord> zones = {zone("一区", "7000", "6000", "5000"), zone("二区", "7001", "6001", "5001", "3")};
  ZoneGenerate g = generate_zones(t.path(), zones);
  ASSERT_TRUE(g.ok) << g.message;
  const fs::path z = t.path() / platform::path_from_utf8(ZONE_DIR);
  const std::string rule = "; " + std::string(60, '=');
  // Whole files are compared, so the final line ending counts: this list ends with CRLF, while the
  // other generated files end without one.
  EXPECT_EQ(file_bytes(at(z, "服务器列表.txt")),
            gbk_crlf(rule + "\n;  多区服务器列表 - 登录时显示供玩家选择\n" + rule +
                     "\n\n[服务器1]\n名称=一区\n游戏端口=7000\nDB端口=6000\n登录端口=5000\n出生地图=0\n状态=推荐\n\n"
                     "[服务器2]\n名称=二区\n游戏端口=7001\nDB端口=6001\n登录端口=5001\n出生地图=3\n状态=正常\n"));
  // The number in the directory name is the zone's position in the list, counted from 1, and must
  // match ZoneID inside the file.
  EXPECT_EQ(file_bytes(at(z, "区1_一区/!Setup.ini")),
            gbk_crlf("[Setup]\nServerName=一区\nServerPort=7000\nDBServerPort=6000\nLoginGatePort=5000\nMap=0\n"
                     "MultiZone=1\nZoneID=1"));
  EXPECT_EQ(file_bytes(at(z, "区2_二区/!Setup.ini")),
            gbk_crlf("[Setup]\nServerName=二区\nServerPort=7001\nDBServerPort=6001\nLoginGatePort=5001\nMap=3\n"
                     "MultiZone=1\nZoneID=2"));
  // The expected text contains the temporary directory's full path, so it is assembled at run
  // time. Code page 936 in the script matches the GBK bytes it is stored in.
  EXPECT_EQ(file_bytes(at(z, "一键启动所有区.bat")),
            gbk_crlf("@echo off\nchcp 936 >nul\necho 正在启动所有区服务器...\n\n"
                     "echo 启动区1：一区（端口7000）\nstart \"区1_一区\" cmd /c \"cd /d " + at(z, "区1_一区") +
                     " && M2Server.exe !Setup.ini\"\ntimeout /t 3 /nobreak >nul\n\n"
                     "echo 启动区2：二区（端口7001）\nstart \"区2_二区\" cmd /c \"cd /d " + at(z, "区2_二区") +
                     " && M2Server.exe !Setup.ini\"\ntimeout /t 3 /nobreak >nul\n\n"
                     "echo 所有区服务器已启动！\npause"));
  EXPECT_EQ(file_bytes(at(z, "登录选择服务器.txt")),
            gbk_crlf(rule + "\n;  登录时显示服务器列表供玩家选择\n" + rule +
                     "\n\n[@登录选择服务器]\n#IF\n#ACT\n    SENDMSG 0 请选择要进入的服务器：\n"
                     "    SENDMSG 0 1. 一区（端口7000）\n    SENDMSG 0 2. 二区（端口7001）\n\n"
                     "[@进入服务器1]\n#IF\n#ACT\n    MAPMOVE 0 330 330\n    SENDMSG 0 欢迎进入一区"));
}

TEST(Zones, GenerationRefusesBadInput) {
  TempDir t;
  EXPECT_EQ(generate_zones(t.path() / "missing", {zone("一区", "7000", "6000", "5000")}).message, "请选择有效的版本目录！");
  EXPECT_EQ(generate_zones(t.path(), {}).message, "请先添加服务器！");
  // One refused record must stop generation before the output directory is created, leaving
  // nothing half-written.
  ZoneGenerate g = generate_zones(t.path(), {zone("a&b", "7000", "6000", "5000")});
  EXPECT_FALSE(g.ok);
  EXPECT_FALSE(fs::exists(t.path() / ZONE_DIR));
  // The directory exists and the zone is valid, so only the % in the path can cause the refusal.
  // The path is written into the batch file, where cmd treats % as the start of a variable.
  fs::create_directories(t.path() / "a%b");
  EXPECT_FALSE(generate_zones(t.path() / "a%b", {zone("一区", "7000", "6000", "5000")}).ok);
}

}  // namespace
}  // namespace lzk
