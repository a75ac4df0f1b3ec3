// Every script the program writes, read the way the engines run it: the lines
// of an #IF block are conditions, the lines after #ACT / #ELSEACT actions. A
// condition in an action block is never tested, a TAKE does not fail on its
// own, and a command the engines do not know does nothing.
#include "scripts/script_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text_io.h"
#include "base/unicode_text.h"
#include "items/equipment_defaults.h"
#include "items/equipment_scripts.h"
#include "scripts/script_library.h"
#include "scripts/script_templates.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

using test::split_lines;

int64_t whole(std::string_view s) {
  int64_t n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    size_t sp = line.find(' ', i);
    if (sp == std::string_view::npos) sp = line.size();
    out.emplace_back(line.substr(i, sp - i));
    i = sp + 1;
  }
  return out;
}

// What an action takes: the condition that must check it and the amount,
// or nothing. TAKE 金币 n needs CHECKGOLD m, TAKE item n needs CHECKITEM
// item m, GAMEGOLD - n needs CHECKGAMEGOLD > m.
std::optional<std::pair<std::string, int64_t>> taking(const std::string& act) {
  auto w = words(act);
  if (w[0] == "TAKE" && w.size() == 3 && w[1] == "金币") return std::pair{std::string("CHECKGOLD"), whole(w[2])};
  if (w[0] == "TAKE" && w.size() == 3) return std::pair{"CHECKITEM " + w[1], whole(w[2])};
  if (w[0] == "GAMEGOLD" && w.size() == 3 && w[1] == "-") return std::pair{std::string("CHECKGAMEGOLD >"), whole(w[2])};
  return std::nullopt;
}

// Whether the block's conditions cover `total` taken under `check`; the
// comparison > m covers m + 1.
bool covered(const std::vector<std::string>& conds, const std::string& check, int64_t total) {
  const int64_t need = check.ends_with(">") ? total - 1 : total;
  for (const auto& c : conds) {
    if (c.starts_with(check + " ") && whole(c.substr(check.size() + 1)) >= need) return true;
  }
  return false;
}

// The findings of one script, each "line N: what".
std::vector<std::string> faults_of(std::string_view script) {
  enum class Part { none, cond, act, other_act, say };
  std::vector<std::string> faults;
  Part part = Part::none;
  std::vector<std::string> conds;
  std::map<std::string, int64_t> taken;  // by the condition that must check it
  int number = 0;
  for (const auto& raw : split_lines(std::string(script))) {
    ++number;
    std::string line(trim(raw));
    auto fault = [&](const std::string& what) { faults.push_back("第" + std::to_string(number) + "行：" + what); };
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      part = Part::none;
      conds.clear();
      taken.clear();
      continue;
    }
    if (line == "#IF") {
      part = Part::cond;
      conds.clear();
      taken.clear();
      continue;
    }
    if (line == "#ACT") {
      part = Part::act;
      continue;
    }
    if (line == "#ELSEACT") {
      part = Part::other_act;
      continue;
    }
    if (line == "#SAY" || line == "#ELSESAY") {
      part = Part::say;
      continue;
    }
    if (part == Part::say) continue;
    const ScriptCommandForm* form = generated_form_of(line);
    if (!form) {
      fault("命令或参数形式不在表中：" + line);
      continue;
    }
    if (part == Part::cond) {
      if (!form->condition) fault("条件块中的动作：" + line);
      conds.push_back(line);
      continue;
    }
    if (form->condition) {
      fault("动作块中的条件：" + line);
      continue;
    }
    auto take = taking(line);
    if (!take) continue;
    if (part == Part::other_act) {
      fault("否则分支中扣除：" + line);
      continue;
    }
    const int64_t total = taken[take->first] += take->second;
    if (!covered(conds, take->first, total)) fault("没有检查就扣除（本块共扣 " + std::to_string(total) + "）：" + line);
  }
  return faults;
}

// The walker itself: a block from each class of fault it must find, and the
// same blocks written right.
TEST(GeneratedScripts, TheWalkerFindsEachFault) {
  struct Case {
    const char* name;
    const char* script;
    size_t faults;
  };
  const Case cases[] = {
      {"条件写在动作块", "[@a]\n#IF\n#ACT\nRANDOM 10\nGIVE 屠龙刀 1", 1},
      {"扣除没有检查", "[@a]\n#IF\n#ACT\nTAKE 裁决之杖 1\nGIVE 金币 50000", 1},
      {"检查的数量不够", "[@a]\n#IF\nCHECKGOLD 100\n#ACT\nTAKE 金币 1000", 1},
      {"两次扣除超过检查", "[@a]\n#IF\nCHECKITEM 金刚石 5\nCHECKITEM 金刚石 20\n#ACT\nTAKE 金刚石 5\nTAKE 金刚石 20", 1},
      {"否则分支中扣除", "[@a]\n#IF\nCHECKITEM 木剑 1\n#ACT\nBREAK\n#ELSEACT\nTAKE 木剑 1", 1},
      {"元宝的检查少了一", "[@a]\n#IF\nCHECKGAMEGOLD > 8\n#ACT\nGAMEGOLD - 10", 1},
      {"引擎没有的写法", "[@a]\n#IF\nCHECKGOLD LARGE 5\n!CHECKNAMELIST ..\\a.txt\n#ACT\nTAKE GOLD 5", 3},
      {"比较缺失", "[@a]\n#IF\nCHECKLEVELEX 30\n#ACT\nBREAK", 1},
      {"正确的回收", "[@a]\n#IF\nCHECKITEM 裁决之杖 1\n#ACT\nTAKE 裁决之杖 1\nGIVE 金币 50000\n#ELSEACT\nMESSAGEBOX 没有！\nBREAK", 0},
      {"正确的抽奖", "[@a]\n#IF\nCHECKGOLD 5000\n#ACT\nTAKE 金币 5000\n#ELSEACT\nMESSAGEBOX 金币不足！\nBREAK\n"
                    "#IF\nRANDOM 10\n#ACT\nGIVE 屠龙刀 1\nBREAK\n#IF\n#ACT\n#SAY\n什么都没有\\\n<返回/@main>", 0},
      {"正确的元宝", "[@a]\n#IF\nCHECKGAMEGOLD > 9\n#ACT\nGAMEGOLD - 10", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(faults_of(c.script).size(), c.faults) << c.name;
  }
}

// Every template with its defaults, every catalogue entry and every script of
// the equipment system.
std::map<std::string, std::string> every_generated_script() {
  std::map<std::string, std::string> out;
  for (size_t i = 0; i < SCRIPT_TEMPLATES.size(); ++i) {
    out["模板 " + std::to_string(i + 1) + " " + SCRIPT_TEMPLATES[i].name] = generate_template(SCRIPT_TEMPLATES[i], {});
  }
  // The reward type changes the paying command.
  out["模板 自动回收脚本 元宝"] =
      generate_template(*find_template("自动回收脚本"), {{"reward_type", "CREDITPOINT"}});
  for (const auto& r : SCRIPT_LIBRARY) out["脚本库 " + r.name] = r.content;
  const auto& records = default_recycle_records();
  out["装备回收"] = _gen_recycle_script("回收商人", records);
  out["装备合成"] = _gen_compose_script("合成大师", default_compose_recipes());
  std::vector<AutoRecycleRecord> autos;
  for (const auto& r : records) autos.push_back({r, "1"});
  out["自动回收"] = _gen_auto_script("自动回收员", "3", "CREDITPOINT", true, autos);
  std::vector<std::vector<std::string>> rows;
  for (const auto& r : records) rows.push_back({r.item, r.gold, r.credit, r.diamond, r.fame, r.exp});
  out["网页自动回收"] = gen_auto_recycle_brief("自动回收员", "3", "GOLD", true, rows);
  return out;
}

TEST(GeneratedScripts, UseOnlyRealFormsAndCheckBeforeTheyTake) {
  const auto scripts = every_generated_script();
  ASSERT_GT(scripts.size(), 100u);
  for (const auto& [name, text] : scripts) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(faults_of(text).empty()) << testing::PrintToString(faults_of(text));
  }
}

// Each form of the table is read back from the line it names.
TEST(GeneratedScripts, EveryFormComesFromARealLine) {
#ifdef _WIN32
  GTEST_SKIP() << "makes its paths from narrow strings, which garble Chinese names on Windows; not yet ported";
#endif
  const std::filesystem::path root = std::filesystem::path(LZK_REALDATA) / "npc_scripts";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no real scripts under " << LZK_REALDATA;
  for (const auto& f : GENERATED_COMMAND_FORMS) {
    SCOPED_TRACE(std::string(f.form));
    auto read = read_text(root / std::string(f.source));
    auto lines = split_lines(normalize_newlines(read.text));
    ASSERT_GE(static_cast<int>(lines.size()), f.line) << f.source;
    EXPECT_EQ(trim(lines[static_cast<size_t>(f.line - 1)]), f.example) << f.source;
    EXPECT_TRUE(real_line_has_form(f.example, f.form));
  }
}

}  // namespace
}  // namespace lzk
