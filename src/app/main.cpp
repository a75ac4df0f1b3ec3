// Entry: picks the desktop edition, the web console or a batch verb.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/drops_cmd.h"
#include "cli/scripts_cmd.h"

namespace {

const char* const kHelp =
    "岚舟百宝箱 3.90.1\n"
    "\n"
    "用法：\n"
    "  lanzhoukit drops <命令> ...   爆率文件批处理（stats、scheme、scale、dump），无需图形界面\n"
    "  lanzhoukit scripts <命令> ... NPC脚本检查、格式化与模板生成（check、format、templates、template、smart）\n"
    "  lanzhoukit --web              网页版\n"
    "\n"
    "lanzhoukit drops --help 查看爆率命令的说明。\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--web") {
      std::cerr << "网页版尚未提供，请使用 lanzhoukit drops 命令。\n";
      return 2;
    }
  }
  if (!args.empty() && args[0] == "drops") {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return lzk::run_drops(rest, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "scripts") {
    return lzk::run_scripts({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.empty()) {
    std::cerr << "错误：未知参数「" << args[0] << "」\n" << kHelp;
    return 2;
  }
  // The desktop edition is not part of this build yet.
  std::cout << "桌面版尚未提供。\n\n" << kHelp;
  return 0;
}
