// The script catalogue: every entry a real, checked script; the queries on a
// small catalogue of our own; the saved file's bytes; the library verbs.
#include "scripts/script_library.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/scripts_cmd.h"
#include "scripts/script_lang.h"
#include "scripts/script_templates.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;

TEST(ScriptLibrary, EveryEntryIsACheckedScriptWithAUniqueName) {
  ASSERT_EQ(SCRIPT_LIBRARY.size(), SCRIPT_TEMPLATES.size() + 1);
  std::set<std::string> names, types;
  for (const auto& r : SCRIPT_LIBRARY) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(names.insert(r.name).second) << "duplicate name";
    EXPECT_NE(std::find(SCRIPT_TYPES.begin(), SCRIPT_TYPES.end(), r.type), SCRIPT_TYPES.end()) << r.type;
    types.insert(r.type);
    EXPECT_EQ(r.engine, "通用");
    EXPECT_FALSE(r.desc.empty());
    EXPECT_NE(r.content.find("[@"), std::string::npos);
    for (const auto& issue : check_script_syntax(r.content)) {
      EXPECT_EQ(issue.kind, ISSUE_WARNING) << issue.line << ": " << issue.description;
    }
  }
  // Every type of the catalogue has scripts.
  EXPECT_EQ(types.size(), SCRIPT_TYPES.size());
  // The templates come with their defaults; a second 每日签到 is told apart by its NPC.
  const ScriptRecord* sign = find_script("每日签到（签到使者）");
  ASSERT_NE(sign, nullptr);
  EXPECT_NE(sign->content.find("欢迎来到签到使者！"), std::string::npos);
  ASSERT_NE(find_script("每日签到"), nullptr);
  EXPECT_EQ(find_script("宠物系统")->type, "宠物脚本");
  EXPECT_EQ(find_script("转生系统NPC")->type, "转生脚本");
  EXPECT_EQ(find_script("单传送NPC")->content, generate_template(*find_template("单传送NPC"), {}));
  const ScriptRecord* autorec = find_script("自动回收开关NPC");
  ASSERT_NE(autorec, nullptr);
  EXPECT_NE(autorec->content.find("; 最低品质：稀有，奖励类型：金币，默认状态：已开启"), std::string::npos);
}

// A small catalogue that shows what each query does.
const ScriptRecords kLib = {
    {"Gom传送", "通用", "功能脚本", "传送到盟重", "[@main]"},
    {"攻沙报名", "GOM", "活动脚本", "沙巴克攻城报名", "[@main]"},
    {"宠物进阶", "GEE", "宠物脚本", "宠物升级 gom 版本也可用", "[@main]"},
    {"新手任务", "GEE", "任务脚本", "新手 任务", "[@main]"},
    {"Ⅰ级称号", "BLUE", "称号脚本", "称号", "[@main]"},
};

std::vector<std::string> names(const ScriptList& l) {
  std::vector<std::string> out;
  for (const ScriptRecord* r : l) out.push_back(r->name);
  return out;
}

TEST(ScriptLibrary, EnginesAndTypesAreSortedAndDistinct) {
  EXPECT_EQ(get_engines(kLib), (std::vector<std::string>{"BLUE", "GEE", "GOM", "通用"}));
  EXPECT_EQ(get_types(kLib), (std::vector<std::string>{"任务脚本", "功能脚本", "宠物脚本", "活动脚本", "称号脚本"}));
  EXPECT_TRUE(get_engines(ScriptRecords{}).empty());
}

TEST(ScriptLibrary, FiltersAndSearchCombine) {
  using V = std::vector<std::string>;
  struct Case {
    const char* search;
    const char* engine;
    const char* type;
    V expected;
  } cases[] = {
      {"", "全部", "全部", {"Gom传送", "攻沙报名", "宠物进阶", "新手任务", "Ⅰ级称号"}},
      {"   ", "全部", "全部", {"Gom传送", "攻沙报名", "宠物进阶", "新手任务", "Ⅰ级称号"}},
      // Engine, name and description, in any letter case.
      {"GOM", "全部", "全部", {"Gom传送", "攻沙报名", "宠物进阶"}},
      {"  gom ", "全部", "全部", {"Gom传送", "攻沙报名", "宠物进阶"}},
      // An engine keeps its own records and the "通用" ones, which run on any engine.
      {"gom", "GEE", "全部", {"Gom传送", "宠物进阶"}},
      {"", "GEE", "全部", {"Gom传送", "宠物进阶", "新手任务"}},
      {"", "通用", "全部", {"Gom传送"}},
      {"", "V8", "全部", {"Gom传送"}},
      {"", "全部", "任务脚本", {"新手任务"}},
      {"", "GEE", "宠物脚本", {"宠物进阶"}},
      {"gom", "GEE", "任务脚本", {}},
      {"ⅰ级", "全部", "全部", {"Ⅰ级称号"}},  // Unicode lower case
      {"活动", "全部", "全部", {"攻沙报名"}},   // the type is searched too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.search) + "|" + c.engine + "|" + c.type);
    EXPECT_EQ(names(list_scripts(c.search, c.engine, c.type, kLib)), c.expected);
  }
  EXPECT_EQ(names(filter_by_engine("全部", kLib)).size(), kLib.size());
  EXPECT_EQ(names(filter_by_engine("GOM", kLib)), (V{"Gom传送", "攻沙报名"}));
  EXPECT_EQ(engine_choices(kLib), (V{"BLUE", "GEE", "GOM", "HERO", "LEG", "V8", "通用"}));
  EXPECT_EQ(names(filter_by_type("称号脚本", kLib)), V{"Ⅰ级称号"});
  // search_scripts takes the keyword as given: a blank matches only texts with one.
  EXPECT_EQ(names(search_scripts(" ", kLib)), (V{"宠物进阶", "新手任务"}));
}

TEST(ScriptLibrary, SavedFileHasTheHeaderAndNoLineEndAdded) {
  const ScriptRecord r{"回城/传送", "通用", "功能脚本", "说明文字", "[@main]\n#ACT\nCLOSE"};
  const std::string header =
      "; ============================================\n"
      "; 脚本名称：回城/传送\n"
      "; 适用引擎：通用\n"
      "; 脚本类型：功能脚本\n"
      "; 脚本说明：说明文字\n"
      "; 来源：传奇脚本大全\n"
      "; ============================================\n"
      "\n";
  EXPECT_EQ(script_file_text(r, "\n"), header + "[@main]\n#ACT\nCLOSE");
  std::string crlf = header;
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.replace(at, 1, "\r\n");
  EXPECT_EQ(script_file_text(r, "\r\n"), crlf + "[@main]\r\n#ACT\r\nCLOSE");
  EXPECT_EQ(script_line_count(r.content), 3u);
  EXPECT_EQ(script_line_count("a\nb\nc\n"), 4u);

  TempDir dir;
  const fs::path path = dir.path() / platform::path_from_utf8("回城.txt");
  Result ok = save_script_record(path, r);
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.message, "脚本已保存到：\n" + platform::path_to_utf8(path));
  // With the system's line ends (CR LF on Windows), none added after the last line.
  EXPECT_EQ(file_bytes(platform::path_to_utf8(path)), script_file_text(r, platform_eol()));
  Result bad = save_script_record(dir.path(), r);
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.message.starts_with("保存失败：")) << bad.message;
}

struct CmdResult {
  int code;
  std::string out, err;
};
CmdResult run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_scripts(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(ScriptLibraryCommand, ListsAndShows) {
  CmdResult all = run({"library"});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(static_cast<size_t>(std::count(all.out.begin(), all.out.end(), '\n')), SCRIPT_LIBRARY.size());
  EXPECT_TRUE(all.out.starts_with(SCRIPT_LIBRARY[0].name + "\t" + SCRIPT_LIBRARY[0].type + "\t通用\n"));

  CmdResult pets = run({"library", "--type", "宠物脚本"});
  EXPECT_EQ(pets.out, "宠物系统\t宠物脚本\t通用\n");
  CmdResult word = run({"library", "--engine", "通用", "--type", "活动脚本", "签到"});
  EXPECT_EQ(word.out, "每日签到\t活动脚本\t通用\n每日签到（签到使者）\t活动脚本\t通用\n");
  // Every entry of the catalogue is "通用", so each engine gets all of them.
  for (const char* engine : {"GOM", "GEE", "BLUE"}) {
    CmdResult on = run({"library", "--engine", engine});
    EXPECT_EQ(on.code, 0) << on.err;
    EXPECT_EQ(on.out, all.out) << engine;
  }

  CmdResult show = run({"library", "show", "宠物系统"});
  EXPECT_EQ(show.code, 0);
  EXPECT_EQ(show.out, find_script("宠物系统")->content + "\n");

  struct Bad {
    std::vector<std::string> args;
    const char* error;
    int code;  // 1: a script, type or engine that is not there; 2: words that do not fit
  } bad[] = {
      {{"library", "show", "没有的脚本"}, "错误：脚本大全中没有「没有的脚本」", 1},
      {{"library", "show"}, "错误：library show 需要且只需要一个脚本名称", 2},
      {{"library", "--type", "坐骑"}, "错误：没有这个类型：坐骑（可选：", 1},
      {{"library", "--engine", "GMO"}, "错误：没有这个引擎：GMO（可选：BLUE、GEE、GOM、HERO、LEG、V8、通用）", 1},
      {{"library", "--type"}, "错误：--type 需要一个值", 2},
      {{"library", "a", "b"}, "错误：library 只接受一个关键词", 2},
      {{"library", "--all"}, "错误：未知选项 --all", 2},
  };
  for (const auto& b : bad) {
    CmdResult r = run(b.args);
    EXPECT_EQ(r.code, b.code) << b.error;
    EXPECT_TRUE(r.err.starts_with(b.error)) << r.err;
  }
}

}  // namespace
}  // namespace lzk
