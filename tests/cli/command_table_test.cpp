// The dispatcher over a small table of its own, and the help of every group
// of the program made from the real tables.
#include "cli/command_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

namespace lzk::cli {
namespace {

// What the test verbs were called with.
std::vector<std::vector<std::string>> calls;

Status done(const std::vector<std::string>& args, Io& io) {
  calls.push_back(args);
  io.out << "done\n";
  return Status::Done;
}
Status failed(const std::vector<std::string>& args, Io& io) {
  calls.push_back(args);
  io.err << "错误：坏了\n";
  return Status::Failed;
}
Status misused(const std::vector<std::string>& args, Io& io) {
  calls.push_back(args);
  return usage_error(io, "少了参数");
}
Status echo(const std::vector<std::string>& args, Io& io) {
  calls.push_back(args);
  for (const auto& a : args) io.out << a << "\n";
  return Status::Done;
}

const Verb kVerbs[] = {
    {"ok", "ok [X]", "总是成功", done},
    {"fail", "fail", "总是失败", failed},
    {"misuse", "misuse A B", "总是用法错误", misused, "用法：lanzhoukit demo misuse A B\n自己的说明\n"},
    {"say", "say 文字...\nsay --loud 文字...", "原样输出\n大声输出", echo, {}, true},
};
const Group kDemo{"demo", "demo <命令> ...", "演示（{verbs}）", "<命令> [参数]", "开头的说明。\n", "命令：", 20,
                  "结尾的说明。\n", kVerbs};

struct Outcome {
  int code;
  std::string out, err;
};

Outcome run(const Group& g, const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  Io io{in, out, err, {}, {}};
  int code = dispatch(g, args, io);
  return {code, out.str(), err.str()};
}

TEST(CommandTable, StatusesMapToExitCodes) {
  EXPECT_EQ(exit_code(Status::Done), 0);
  EXPECT_EQ(exit_code(Status::Failed), 1);
  EXPECT_EQ(exit_code(Status::Usage), 2);
}

TEST(CommandTable, DispatchesAndMapsEveryOutcome) {
  const std::string help = group_help(kDemo);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
    std::vector<std::vector<std::string>> calls;  // what the verbs saw
  };
  const std::vector<Case> cases = {
      {{}, 2, "", help, {}},
      {{"--help"}, 0, help, "", {}},
      {{"-h"}, 0, help, "", {}},
      {{"help"}, 0, help, "", {}},
      {{"bogus"}, 2, "", "错误：未知命令「bogus」\n\n" + help, {}},
      {{"OK"}, 2, "", "错误：未知命令「OK」\n\n" + help, {}},
      {{"ok"}, 0, "done\n", "", {{}}},
      {{"ok", "x"}, 0, "done\n", "", {{"x"}}},
      {{"fail"}, 1, "", "错误：坏了\n", {{}}},
      {{"misuse", "a"}, 2, "", "错误：少了参数\n\n用法：lanzhoukit demo misuse A B\n自己的说明\n", {{"a"}}},
      // --help anywhere after the verb asks for its help and runs nothing.
      {{"ok", "x", "--help"}, 0, "用法：lanzhoukit demo ok [X]\n总是成功\n", "", {}},
      {{"fail", "-h"}, 0, "用法：lanzhoukit demo fail\n总是失败\n", "", {}},
      {{"misuse", "--help"}, 0, "用法：lanzhoukit demo misuse A B\n自己的说明\n", "", {}},
      // Free text: only a lone --help is a question.
      {{"say", "-h", "也是文字"}, 0, "-h\n也是文字\n", "", {{"-h", "也是文字"}}},
      {{"say", "--help"}, 0,
       "用法：lanzhoukit demo say 文字...\n      lanzhoukit demo say --loud 文字...\n原样输出\n大声输出\n", "", {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    calls.clear();
    Outcome r = run(kDemo, c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(CommandTable, GroupHelpIsLaidOutFromTheTable) {
  EXPECT_EQ(group_help(kDemo),
            "用法：lanzhoukit demo <命令> [参数]\n"
            "\n"
            "开头的说明。\n"
            "\n"
            "命令：\n"
            "  ok [X]            总是成功\n"
            "  fail              总是失败\n"
            "  misuse A B        总是用法错误\n"
            "  say 文字...       原样输出\n"
            "  say --loud 文字...\n"
            "                    大声输出\n"
            "\n"
            "结尾的说明。\n"
            "每个命令都可加 --help 查看说明。\n" +
                std::string(kExitCodeNote));
}

TEST(CommandTable, DisplayWidthCountsWideCharactersTwice) {
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {"abc", 3}, {"名称", 4}, {"add 名称", 8}, {"（GBK）", 7}, {"…", 1}, {"💾", 2}, {"é", 1},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

// Every group of the program: its --help lists every verb of its table with
// its usage, each verb answers --help with its own usage, and a verb that is
// not in the table is a usage error that prints the group's help.
TEST(CommandTable, EveryGroupHelpListsEveryVerb) {
  std::set<std::string_view> names;
  for (const Group* g : all_groups()) {
    SCOPED_TRACE(std::string(g->name));
    EXPECT_TRUE(names.insert(g->name).second) << "two groups named " << g->name;
    EXPECT_EQ(find_group(g->name), g);
    ASSERT_FALSE(g->verbs.empty());
    Outcome help = run(*g, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("用法：lanzhoukit " + std::string(g->name) + " ")) << help.out;
    EXPECT_NE(help.out.find(kExitCodeNote), std::string::npos);
    std::set<std::string_view> verbs;
    for (const Verb& v : g->verbs) {
      SCOPED_TRACE(std::string(v.name));
      EXPECT_TRUE(verbs.insert(v.name).second) << "two verbs named " << v.name;
      EXPECT_EQ(find_verb(*g, v.name), &v);
      ASSERT_NE(v.run, nullptr);
      EXPECT_FALSE(v.summary.empty());
      // Each form of the verb starts with its name and is a line of the help.
      size_t start = 0;
      while (start <= v.usage.size()) {
        size_t nl = v.usage.find('\n', start);
        std::string form(v.usage.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        EXPECT_TRUE(form == v.name || form.starts_with(std::string(v.name) + " ")) << form;
        EXPECT_NE(help.out.find("\n  " + form), std::string::npos) << form;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
      Outcome own = run(*g, {std::string(v.name), "--help"});
      EXPECT_EQ(own.code, 0);
      EXPECT_TRUE(own.out.starts_with("用法：lanzhoukit " + std::string(g->name) + " " + std::string(v.name)))
          << own.out;
    }
    Outcome unknown = run(*g, {"no-such-verb"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "错误：未知命令「no-such-verb」\n\n" + help.out);
    Outcome empty = run(*g, {});
    EXPECT_EQ(empty.code, 2);
    EXPECT_EQ(empty.err, help.out);
  }
  EXPECT_EQ(names, (std::set<std::string_view>{"drops", "scripts", "items", "fakeplayers", "versions", "zones", "site",
                                                "servers", "update"}));
  EXPECT_EQ(find_group("accounts"), nullptr);  // the web module's
}

std::pair<int, std::string> program(const std::string& args, bool with_err) {
  std::string cmd = std::string(LZK_BINARY) + " " + args + (with_err ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The program's help names every group with every verb of its table, the
// forms that are not groups, and each group's --help.
TEST(CommandTable, ProgramHelpNamesEveryGroupAndVerb) {
  auto [code, help] = program("--help", false);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(help.starts_with("岚舟百宝箱 ")) << help;
  for (const char* form : {"  lanzhoukit                    桌面版\n", "  lanzhoukit <目录或文件>", "  lanzhoukit --web",
                           "  lanzhoukit accounts <命令> ...", "accounts --help"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }
  for (const Group* g : all_groups()) {
    SCOPED_TRACE(std::string(g->name));
    // The group's entry runs up to the next entry (or the blank line).
    const size_t at = help.find("\n  lanzhoukit " + std::string(g->program_usage));
    ASSERT_NE(at, std::string::npos);
    size_t end = help.find("\n  lanzhoukit ", at + 1);
    if (end == std::string::npos) end = help.find("\n\n", at);
    const std::string entry = help.substr(at, end - at);
    for (const Verb& v : g->verbs) EXPECT_NE(entry.find(v.name), std::string::npos) << v.name << " in " << entry;
    EXPECT_NE(help.find(std::string(g->name) + " --help"), std::string::npos);
  }
  // A word that is neither a group nor a path: a usage error with the same help.
  auto [bad, err] = program("no-such-group", true);
  EXPECT_EQ(bad, 2);
  EXPECT_EQ(err, "错误：未知参数「no-such-group」，也不是已有的目录或文件\n" + help);
}

}  // namespace
}  // namespace lzk::cli
