// The fake-player script and settings file, checked against excerpts written
// by hand from the description of the format.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fakeplayers/fake_config.h"
#include "fakeplayers/fake_script.h"

namespace lzk {
namespace {

// Splits at line feeds and drops them. Trailing blanks stay, which the exact comparisons below
// rely on, and a final line feed adds no empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Generates with a fixed password, engine and time so that the text can be compared exactly. A
// failed generation is reported, but the test goes on with the text as it stands.
std::string script_for(const FakeConfig& c) {
  std::string s;
  Result r = fake_script(c, "pw9", "GEE", "2024-05-01 13:07:00", s);
  EXPECT_TRUE(r.ok) << r.message;
  return s;
}

// The lines from the first that equals `from` up to (not including) the first after it equal to `to`.
std::vector<std::string> between(const std::vector<std::string>& lines, const std::string& from, const std::string& to) {
  auto a = std::find(lines.begin(), lines.end(), from);
  if (a == lines.end()) return {};
  // The search starts one line further on, so from and to may be equal. If to is missing, the rest
  // of the script is returned.
  auto b = std::find(a + 1, lines.end(), to);
  return {a, b};
}

// Compares the start and the end of the script byte for byte, as fixed literals around the
// 60-character rule.
TEST(FakeScript, HeaderFirstSectionAndEnd) {
  FakeConfig c;
  c.count = "5";
  const std::string s = script_for(c);
  const std::string rule = "; " + std::string(60, '=');
  const std::string head = rule + "\n;  假人系统脚本 - 全面增强版\n;  由岚舟传奇引擎工具生成\n;  生成时间：2024-05-01 13:07:00\n"
                           ";  引擎类型：GEE\n;  假人数量：5\n" + rule + "\n\n" + rule + "\n;  全局变量定义\n" + rule +
                           "\n[@假人系统_变量初始化]\n#IF\n#ACT\n    VAR Integer 全局 假人总数\n";
  EXPECT_EQ(s.substr(0, head.size()), head);
  const std::string tail = "    SENDMSG 0 【假人系统】已删除所有假人\n\n\n" + rule + "\n;  脚本结束\n" + rule;
  // Guards the subtraction below: the sizes are unsigned, so a script shorter than the tail would
  // wrap to a huge offset.
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);  // no line break after the last rule
}

TEST(FakeScript, NameChainsFollowTheCount) {
  struct Case {
    const char* count;
    size_t names;
  };
  // The name list ends at 20, so a count of 50 still gives 20 branches. " 7 " is trimmed to find
  // the number of branches, yet is written into the script with its blanks.
  for (const Case& k : {Case{"5", 5}, Case{"20", 20}, Case{"50", 20}, Case{" 7 ", 7}}) {
    FakeConfig c;
    c.count = k.count;
    const auto lines = lines_of(script_for(c));
    std::vector<std::string> want = {"    IF EQUAL M0 1", "    #ACT", "        MOV M1 战神归来"};
    const char* names[] = {"铁血战士", "独孤求败", "笑傲江湖", "风云再起", "天龙八部", "射雕英雄", "神雕大侠",
                           "倚天屠龙", "侠客行", "碧血剑", "鹿鼎记", "雪山飞狐", "连城诀", "白马啸西风",
                           "鸳鸯刀", "越女剑", "剑魔独孤", "剑神卓凌昭", "剑圣风清扬"};
    // The first name is already in want, so branch j uses names[j - 2]: branch 2 takes entry 0 and
    // branch 20 takes entry 18, the last. Every branch has the same indentation, unlike the chat
    // texts, which go deeper with each choice.
    for (size_t j = 2; j <= k.names; ++j) {
      want.push_back("    #ELSEACT");
      want.push_back("        IF EQUAL M0 " + std::to_string(j));
      want.push_back("        #ACT");
      want.push_back(std::string("            MOV M1 ") + names[j - 2]);
    }
    // The last else builds a numbered name for every index without a fixed one, and it is there
    // even when the count needs no more names.
    want.push_back("    #ELSEACT");
    want.push_back("        FORMATSTR M1 \"假人_%04d\" M0");
    // An end marker only: between() leaves its closing line out, so the comparison drops this
    // entry through end() - 1.
    want.push_back("    ; 随机性别");
    EXPECT_EQ(between(lines, "    IF EQUAL M0 1", "    ; 随机性别"),
              std::vector<std::string>(want.begin(), want.end() - 1))
        << k.count;
    // The creation guard and messages carry the count as typed.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("    LESS 全局 假人总数 ") + k.count), lines.end());
  }
}

// Checks the indentation of nested choices, where each else branch holds the next choice four
// blanks deeper, and that field text reaches the script as typed.
TEST(FakeScript, FallingChainsAndNestedChoices) {
  FakeConfig c;
  c.count = "3";
  c.hunt_chance = "abc";  // not a number: written unchanged
  c.town_x1 = "10 ";      // a trailing blank stays
  const auto lines = lines_of(script_for(c));
  // Ten chat texts: RANDOM 10 at 4 … RANDOM 2 at 36, the last text at 40.
  auto chat = between(lines, "    ; 随机选择聊天内容", "");
  // One comment line, nine choices of four lines each (RANDOM, #ACT, the text, #ELSEACT) and the
  // tenth text alone make 38. The last choice therefore starts at index 33, five from the end.
  ASSERT_EQ(chat.size(), 1u + 9 * 4 + 1);
  EXPECT_EQ(chat[1], "    RANDOM 10");
  EXPECT_EQ(chat[2], "    #ACT");
  EXPECT_EQ(chat[3], "        SENDMSG 0 【世界】有人组队打怪吗？");
  EXPECT_EQ(chat[4], "    #ELSEACT");
  EXPECT_EQ(chat[5], "        RANDOM 9");
  EXPECT_EQ(chat[chat.size() - 5], std::string(36, ' ') + "RANDOM 2");
  EXPECT_EQ(chat[chat.size() - 2], std::string(36, ' ') + "#ELSEACT");
  EXPECT_EQ(chat.back(), std::string(40, ' ') + "SENDMSG 0 【世界】新手求指导");
  // Hunting maps with their names after two blanks and ";".
  EXPECT_NE(std::find(lines.begin(), lines.end(), "            MAPMOVE 5 150 150  ; 祖玛寺庙"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    RANDOM abc"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "        MOV N1 10 "), lines.end());
  // Potions: three nested choices at 4, 8 and 12 without a last else.
  EXPECT_EQ(between(lines, "    ; 假人血量低时自动吃药", ""),
            (std::vector<std::string>{"    ; 假人血量低时自动吃药", "    CHECKHP 50", "    #ACT", "        USEITEM 强效太阳水",
                                      "        SENDMSG 0 【吃药】假人使用了强效太阳水", "    #ELSEACT", "        CHECKHP 30",
                                      "        #ACT", "            USEITEM 疗伤药", "            SENDMSG 0 【吃药】假人使用了疗伤药",
                                      "        #ELSEACT", "            CHECKMP 30", "            #ACT",
                                      "                USEITEM 魔法药", "                SENDMSG 0 【吃药】假人使用了魔法药"}));
  // Gear by class: warrior, else a choice at 8 for mage, else taoist.
  auto gear = between(lines, "    ; 根据职业给不同装备", "    ; 给药水");
  // The comment line, then IF and #ACT with six items for the warrior, #ELSEACT, the same eight
  // lines for the mage, #ELSEACT and six items for the taoist: 25 lines. The fixed indices below
  // follow from this layout.
  ASSERT_EQ(gear.size(), 1u + 2 + 6 + 1 + 2 + 6 + 1 + 6);
  EXPECT_EQ(gear[1], "    IF EQUAL M3 战士");
  EXPECT_EQ(gear[3], "        GIVE M1 裁决之杖 1");
  EXPECT_EQ(gear[10], "        IF EQUAL M3 法师");
  EXPECT_EQ(gear[13], "            GIVE M1 法神头盔 1");
  EXPECT_EQ(gear[18], "        #ELSEACT");
  EXPECT_EQ(gear.back(), "            GIVE M1 天尊道袍 1");
  // The password appears only on the account-creating lines.
  int with_password = 0;
  // Each match adds 1, so this counts lines and not occurrences. A third line with the password
  // would mean that it had spread beyond creating accounts.
  for (const auto& l : lines) with_password += l.find("pw9") != std::string::npos;
  EXPECT_EQ(with_password, 2);
}

TEST(FakeScript, CountOutsideOneToAThousandIsRefused) {
  // Covers both sides of the range, text, an empty field, a number too large for 64 bits and a
  // fraction, which is refused and not cut to 2.
  for (const char* bad : {"0", "-3", "1001", "abc", "", "99999999999999999999", "2.5"}) {
    FakeConfig c;
    c.count = bad;
    // A refused count must leave the caller's string alone, so a marker is put in to detect any
    // write.
    std::string s = "untouched";
    Result r = fake_script(c, "pw", "GEE", "t", s);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.message, "假人数量必须是 1 到 1000 之间的整数");
    EXPECT_EQ(s, "untouched");
  }
  // Two generations differ only in the header time.
  FakeConfig c;
  std::string a, b;
  fake_script(c, "pw", "GEE", "2024-05-01 13:07:00", a);
  fake_script(c, "pw", "GEE", "2024-05-01 13:07:01", b);
  EXPECT_NE(a, b);
  // The engine line follows the time line, so comparing from there on leaves out the one part
  // allowed to differ and shows that nothing else varies between runs.
  EXPECT_EQ(a.substr(a.find("\n;  引擎类型")), b.substr(b.find("\n;  引擎类型")));
}

// fake_ini gives UTF-8 text with plain line feeds; GBK and CRLF belong to the file on disk. The
// blank after the folder is kept, and no line break follows it.
TEST(FakeScript, SettingsFileBytes) {
  FakeConfig c;
  c.target_dir = "D:\\MirServer ";
  // Index 1 is 女 and switch 3 is 下图打怪, which are the two entries that read 0 below.
  c.sexes[1] = false;
  c.switches[3] = false;
  EXPECT_EQ(fake_ini(c),
            "[假人系统配置]\n; 由岚舟传奇引擎工具生成\n; 请勿手动修改，如需修改请使用工具重新生成\n\n"
            "[基本设置]\n假人数量=50\n上线间隔=8\n初始等级=50\n初始金币=0\n下图几率=10\n跑动间隔=10000-50000\n"
            "下图间隔=10000-300000\n清理包裹=10\n\n"
            "[出生点]\n地图=3\n坐标X1=324\n坐标X2=340\n坐标Y1=323\n坐标Y2=339\n\n"
            "[活动主城]\n地图=0\n坐标X1=324\n坐标X2=340\n坐标Y1=323\n坐标Y2=339\n\n"
            "[开放设置]\n开放男=1\n开放女=0\n开放战士=1\n开放法师=1\n开放道士=1\n\n"
            "[功能开关]\n领取福利=1\n随机跑动=1\n自动复活=1\n下图打怪=0\n\n"
            "[版本目录]\n目录=D:\\MirServer ");
}

TEST(FakeConfigJson, RoundTripDefaultsAndTypes) {
  FakeConfig c;
  c.count = "30";
  c.classes = {true, false, true};
  c.switches = {false, true, true, true};
  FakeConfig back;
  std::string why;
  ASSERT_TRUE(fake_config_from_json(fake_config_json(c), back, why)) << why;
  // Comparing the JSON of both covers every field that is written, without listing them here.
  EXPECT_EQ(fake_config_json(back), fake_config_json(c));

  // Missing keys keep the defaults; numbers become their decimal text.
  ASSERT_TRUE(fake_config_from_json(Json::parse(R"({"count": 12, "start_gold": 1.5, "sexes": ["女"]})"), back, why));
  EXPECT_EQ(back.count, "12");
  EXPECT_EQ(back.start_gold, "1.5");
  EXPECT_EQ(back.birth_map, "3");
  // The list names what is on: 女 alone turns 男 off, while the absent classes list leaves all three
  // on.
  EXPECT_EQ(back.sexes, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(back.classes, (std::array<bool, 3>{true, true, true}));

  // Wrong shapes and unknown names are refused and not skipped: no object at the top, a list as
  // the count, an unknown sex, an unknown switch, and 1 in place of true.
  for (const char* bad : {R"([])", R"({"count": [1]})", R"({"sexes": ["中"]})", R"({"switches": {"飞行": true}})",
                          R"({"switches": {"假人随机跑动": 1}})"}) {
    EXPECT_FALSE(fake_config_from_json(Json::parse(bad), back, why)) << bad;
    // A refusal has to bring a reason that can be shown to the user.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace lzk
