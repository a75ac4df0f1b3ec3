/*
 * Checks the template registry and the scripts generated from it. The first tests look at the
 * entries themselves and at lookup by name and by number. Others compare generated text with
 * fixture files or with chosen lines, to pin down how given values and defaults are filled in. The
 * last suite runs over the registry by index and tests structure only: spacing, unique labels, the
 * closing section, link targets and the syntax checker's findings. A new entry is therefore
 * covered there without being listed by hand.
 */
#include "scripts/script_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "scripts/script_lang.h"
#include "support/template_lookup.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

using test::expect_same_text;
using test::named_template;
using test::template_param;
using test::read_fixture;
using test::split_lines;

TEST(ScriptTemplates, EveryEntryIsComplete) {
  // An entry with a category outside this set fails, so a new category has to be added here too.
  const std::set<std::string> categories = {"传送类", "NPC对话类", "活动类", "任务类",
                                            "装备类", "基础类", "NPC功能类", "系统功能类"};
  for (const auto& t : SCRIPT_TEMPLATES) {
    SCOPED_TRACE(t.name);
    EXPECT_FALSE(t.name.empty());
    EXPECT_TRUE(categories.count(t.category));
    EXPECT_FALSE(t.desc.empty());
    // Fatal: an entry without parameters ends the whole test, and the entries after it are not
    // looked at.
    ASSERT_FALSE(t.params.empty());
    EXPECT_TRUE(t.body);
    // The form shows one field per key; a repeated key would hide one of them.
    std::set<std::string> keys;
    for (const auto& p : t.params) {
      // The second member of the insert result is false when the key was already in the set.
      EXPECT_TRUE(keys.insert(p.key).second) << "parameter twice: " << p.key;
      EXPECT_FALSE(p.label.empty()) << p.key;
    }
  }
}

// Spot checks on labels, defaults and a description, as literals, so that a change to what the
// operator reads does not slip through.
TEST(ScriptTemplates, ParametersShownToTheOperator) {
  const auto& rate1 = template_param(named_template("抽奖NPC"), "rate1");
  EXPECT_EQ(rate1.label, "一等奖概率(分母)");
  EXPECT_EQ(rate1.def, "1000");
  EXPECT_EQ(named_template("抽奖NPC").params.size(), 7u);  // three prizes with their odds, and the cost
  EXPECT_EQ(template_param(named_template("自动回收脚本"), "reward_type").label, "奖励类型(GOLD/CREDITPOINT)");
  EXPECT_EQ(template_param(named_template("个人BOSS"), "npc_name").def, "个人BOSS传送员");
  EXPECT_EQ(named_template("装备转移").desc, "把一件装备属性转移到另一件");
}

TEST(ScriptTemplates, LookupByNameTakesTheFirstEntry) {
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    const std::string& name = SCRIPT_TEMPLATES[i].name;
    const ScriptTemplate* found = find_template(name);
    // Compares addresses, not contents. When two entries share a name, the later index must also
    // lead to the first entry.
    EXPECT_EQ(found, &named_template(name)) << name << " found at another entry";
  }
  // The 每日签到 found is the one with the reward parameters, not the later 7-day entry.
  EXPECT_EQ(template_param(*find_template("每日签到"), "reward_gold").def, "10000");
  EXPECT_EQ(find_template("没有这个模板"), nullptr);
  EXPECT_EQ(find_template(""), nullptr);
  // By number: the same script as by entry; one past the end is none.
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    // The overload taking a number returns an optional. An empty one equals no string, so a
    // missing script fails here as well.
    EXPECT_EQ(generate_template(i, {}), generate_template(SCRIPT_TEMPLATES[i], {})) << i;
  }
  EXPECT_FALSE(generate_template(SCRIPT_TEMPLATES.size(), {}).has_value());
}

struct WrittenCase {
  const char* name;
  const char* fixture;
};
// Prints the fixture's file name, which is ASCII, rather than the Chinese template name.
void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.fixture; }

class WrittenOutBody : public testing::TestWithParam<WrittenCase> {};

// Compares the complete text, so changing a default or any wording in one of these templates means
// updating its fixture as well.
TEST_P(WrittenOutBody, MatchesTheExpectedScriptWithDefaults) {
  std::string script = generate_template(named_template(GetParam().name), {});
  expect_same_text(script, read_fixture(std::string(LZK_SCRIPTS_DATA) + "/" + GetParam().fixture));
}

INSTANTIATE_TEST_SUITE_P(Nine, WrittenOutBody,
                         testing::Values(WrittenCase{"单传送NPC", "tpl_single_teleport.txt"},
                                         WrittenCase{"多地点选择传送", "tpl_multi_teleport.txt"},
                                         WrittenCase{"多分支对话NPC", "tpl_branch_dialog.txt"},
                                         WrittenCase{"每日签到", "tpl_daily_sign.txt"},
                                         WrittenCase{"抽奖NPC", "tpl_lottery.txt"},
                                         WrittenCase{"简单任务NPC", "tpl_simple_quest.txt"},
                                         WrittenCase{"装备升级NPC", "tpl_equip_upgrade.txt"},
                                         WrittenCase{"空白脚本模板", "tpl_blank.txt"},
                                         WrittenCase{"自动回收脚本", "tpl_auto_recycle.txt"}),
                         [](const testing::TestParamInfo<WrittenCase>& info) {
                           std::string n = info.param.fixture;  // tpl_xxx.txt -> xxx
                           // Drops the four characters of tpl_ and the four of .txt: tpl_blank.txt
                           // has 13 characters, so 5 are kept from position 4, giving blank. A
                           // shorter name than those eight characters would make the unsigned
                           // length wrap.
                           n = n.substr(4, n.size() - 8);
                           // Underscores are removed because GoogleTest advises against them in
                           // test names; multi_teleport becomes multiteleport.
                           std::erase(n, '_');
                           return n;
                         });

TEST(ScriptTemplates, GivenValuesReplaceDefaultsAndMissingKeysKeepThem) {
  // The percent sign shows that a value is copied as plain text and not read as a format.
  auto s = generate_template(named_template("单传送NPC"), {{"map_name", "11"}, {"gold_cost", "20%"}});
  auto lines = split_lines(s);
  // Indices count from 0. No npc_name was given, so the default 传送员 stands here, just as the
  // default coordinates 330 330 stay beside the given map 11. The cost has to appear both in the
  // check and in the message.
  EXPECT_EQ(lines[3], "你好，我是传送员。\\");
  EXPECT_EQ(lines[10], "CHECKGOLD 20%");
  EXPECT_EQ(lines[13], "MAPMOVE 11 330 330");
  EXPECT_EQ(lines[16], "MESSAGEBOX 你的金币不足，需要20%金币！");
}

TEST(ScriptTemplates, ValuesAreNeverReadAsPlaceholders) {
  // Replacing keys one after another over the whole text would turn the inserted {loc2} into the
  // second location's default. The braces must come out unchanged.
  auto s = generate_template(named_template("多地点选择传送"), {{"loc1", "{loc2}"}, {"npc_name", "{x1}"}});
  EXPECT_TRUE(s.find("<前往{loc2}/@go1>\\") != std::string::npos);
  EXPECT_TRUE(s.find("欢迎来到{x1}，") != std::string::npos);
  EXPECT_TRUE(s.find("SENDMSG 5 已传送到{loc2}！") != std::string::npos);
}

TEST(ScriptTemplates, BlankTemplateRenamesOnlyItsMainLabel) {
  auto lines = split_lines(generate_template(named_template("空白脚本模板"), {{"label", "shop"}}));
  EXPECT_EQ(lines[0], "[@shop]");
  // The option labels contain the parameter's key, label, as part of their names and must still be
  // left alone.
  EXPECT_EQ(lines[5], "<选项1/@label1>  <选项2/@label2>  <离开/@exit>");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[@main]"), 0);
}

TEST(ScriptTemplates, SimpleQuestNamesCountThenItemEverywhere) {
  // Dialog and messages put the count before the item, while CHECKITEM takes the item first:
  // CHECKITEM 鹿角 7. Swapping the two values in one place breaks one of these lines.
  std::string s = generate_template(named_template("简单任务NPC"), {{"task_item", "鹿角"}, {"task_count", "7"}});
  for (const char* line : {"收集7个鹿角后回来找我。\\", "去收集7个鹿角，完成后有重赏！\\", "SENDMSG 5 任务已接受：收集7个鹿角",
                           "去收集7个鹿角吧。\\", "CHECKITEM 鹿角 7", "MESSAGEBOX 你还没有收集够7个鹿角！"}) {
    auto lines = split_lines(s);
    // Looks for a complete line, so extra text before or after it also counts as a miss.
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

TEST(ScriptTemplates, EquipmentEntriesUseTheDefaultLists) {
  auto recycle = split_lines(generate_template(named_template("装备回收NPC"), {}));
  for (const char* link : {"<裁决之杖(50000金币+100元宝+5金刚石+50声望+1000经验)/@rec_1>\\",
                           "<骨玉权杖(40000金币+80元宝+4金刚石+40声望+800经验)/@rec_2>\\",
                           "<龙纹剑(35000金币+70元宝+4金刚石+35声望+700经验)/@rec_3>\\",
                           "<无极棍(20000金币+40元宝+2金刚石+20声望+400经验)/@rec_4>\\",
                           "<井中月(15000金币+30元宝+1金刚石+15声望+300经验)/@rec_5>\\",
                           "<炼狱战斧(10000金币+20元宝+1金刚石+10声望+200经验)/@rec_6>\\"}) {
    EXPECT_NE(std::find(recycle.begin(), recycle.end(), link), recycle.end()) << link;
  }
  EXPECT_EQ(recycle[1], "; 装备回收NPC：回收商人");
  // The default list has six items, numbered from 1, so a seventh section would mean a surplus
  // entry.
  EXPECT_EQ(std::find(recycle.begin(), recycle.end(), "[@rec_7]"), recycle.end());

  auto compose = split_lines(generate_template(named_template("装备合成NPC"), {{"npc_name", "炼器师"}}));
  // The parts in a link vary with the item: only 屠龙刀 lists a third material and a class limit, and
  // the other three must show no empty place for them.
  for (const char* link : {"<裁决之杖(80%,100000金币+50元宝+2金刚石+炼狱战斧x3+黑铁矿x5)需30级/@comp_1>\\",
                           "<骨玉权杖(80%,100000金币+50元宝+2金刚石+魔杖x3+黑铁矿x5)需30级/@comp_2>\\",
                           "<龙纹剑(70%,150000金币+80元宝+3金刚石+无极棍x2+黑铁矿x5)需35级/@comp_3>\\",
                           "<屠龙刀(30%,500000金币+500元宝+20金刚石+裁决之杖x2+黑铁矿x10+金刚石x5)需40级 限战士/@comp_4>\\"}) {
    EXPECT_NE(std::find(compose.begin(), compose.end(), link), compose.end()) << link;
  }
  // The given name replaces the default in the banner comment; the recycling script above shows
  // the default.
  EXPECT_EQ(compose[1], "; 装备合成NPC：炼器师");
}

// Properties every template's script has, whatever its wording.
class EveryTemplate : public testing::TestWithParam<size_t> {};

TEST_P(EveryTemplate, IsAWellFormedScript) {
  const ScriptTemplate& t = SCRIPT_TEMPLATES.at(GetParam());
  SCOPED_TRACE(t.name);
  const std::string script = generate_template(t, {});
  const auto lines = split_lines(script);
  // Also guarantees that the script is not empty, which calling back() below requires.
  ASSERT_GE(lines.size(), 3u);
  // A final LF would leave an empty last line after splitting and shift the closing lines checked
  // further down.
  EXPECT_NE(script.back(), '\n');

  // Filled in this first pass and used only after it, since a link may point to a section further
  // down.
  std::set<std::string> labels;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + l);
    EXPECT_TRUE(l.empty() || (l.back() != ' ' && l.back() != '\t')) << "trailing white space";
    // The literal is two backslashes. A dialog line ends in one, so two mean that the ending was
    // added twice.
    EXPECT_FALSE(l.ends_with("\\\\")) << "double backslash";
    // Script lines are commands in upper case, dialog text or symbols; a lower-case
    // start would be a misspelt directive of the builder copied through.
    EXPECT_FALSE(!l.empty() && l[0] >= 'a' && l[0] <= 'z') << "lower-case line";
    EXPECT_FALSE(l.empty() && i > 0 && lines[i - 1].empty()) << "two empty lines";
    if (l.starts_with("[@")) {
      // Cuts off [@ and the closing bracket: [@exit] has 7 characters, so 4 are taken from
      // position 2, giving exit.
      EXPECT_TRUE(labels.insert(l.substr(2, l.size() - 3)).second) << "label twice";
      // Sections are separated by one empty line; the equipment scripts open with a comment banner.
      if (i > 0) {
        EXPECT_TRUE(lines[i - 1].empty() || lines[i - 1].starts_with(";"));
      }
    }
  }

  // The recall scroll is a single page; everything else closes with the exit
  // section, followed at most by a closing comment (the daily lists' robot lines).
  if (t.name == "回城卷脚本") {
    EXPECT_EQ(labels.count("exit"), 0u);
  } else {
    // One past the last line that still counts. Trailing comment lines are stepped over first; if
    // there were any, one empty line must part them from the exit section and is stepped over too.
    size_t end = lines.size();
    while (end > 0 && lines[end - 1].starts_with(";")) --end;
    if (end < lines.size()) {
      ASSERT_GE(end, 1u);
      EXPECT_TRUE(lines[end - 1].empty());
      --end;
    }
    // The index is unsigned, so without this stop the subtractions below would wrap on a short
    // script.
    ASSERT_GE(end, 4u);
    EXPECT_TRUE(lines[end - 4].empty());
    EXPECT_EQ(lines[end - 3], "[@exit]");
    EXPECT_EQ(lines[end - 2], "#ACT");
    EXPECT_EQ(lines[end - 1], "CLOSE");
  }

  // Every link, Chinese labels included, names a section of the script.
  for (const auto& l : lines) {
    if (l.starts_with(";")) continue;
    // One line can hold several links, so the search goes on behind each match. In <离开/@exit> the
    // text takes 6 bytes in UTF-8, /@ is at 7 and > at 13, so 4 bytes from 9 give exit.
    for (size_t at = l.find("/@"); at != std::string::npos; at = l.find("/@", at + 2)) {
      size_t end = l.find('>', at);
      // Fatal, because the length of the target is computed from this position.
      ASSERT_NE(end, std::string::npos) << l;
      const std::string target = l.substr(at + 2, end - at - 2);
      if (target == "storage") continue;  // the engines' own storage page
      EXPECT_TRUE(labels.count(target)) << "no section for link in: " << l;
    }
  }

  // The checker has nothing to say about any of them.
  for (const auto& issue : check_script_syntax(script)) {
    // Each finding counts as a failure whatever its kind, so a mere warning is enough to fail a
    // template.
    ADD_FAILURE() << issue.line << ": " << issue.kind << ": " << issue.description;
  }
}

// The range is read when the tests are registered, after the registry is built.
INSTANTIATE_TEST_SUITE_P(Registry, EveryTemplate, testing::Range<size_t>(0, SCRIPT_TEMPLATES.size()));

}  // namespace
}  // namespace lzk
