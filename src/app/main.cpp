// Entry: the desktop edition, the web console, or a batch verb.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/theme.h"
#include "app/ui_text.h"
#include "app/widgets/dialogs.h"
#include "cli/drops_cmd.h"
#include "cli/scripts_cmd.h"
#include "workbench/workbench.h"

namespace {

const char* const kHelp =
    "岚舟百宝箱 3.90.1\n"
    "\n"
    "用法：\n"
    "  lanzhoukit                    桌面版\n"
    "  lanzhoukit --web              网页版\n"
    "  lanzhoukit drops <命令> ...   爆率文件批处理（stats、scheme、scale、dump），无需图形界面\n"
    "  lanzhoukit scripts <命令> ... NPC脚本检查、格式化与模板生成（check、format、templates、template、smart）\n"
    "\n"
    "lanzhoukit drops --help 查看爆率命令的说明。\n";

int run_desktop(int argc, char** argv) {
  // The saved theme is in effect before any widget is built.
  lzk::apply_theme(lzk::load_theme_pref());
  QApplication app(argc, argv);
  app.setApplicationName("LanzhouKit");
  lzk::DeployConfig deploy = lzk::load_deploy();
  lzk::QtDialogs dialogs;
  lzk::Workbench wb(dialogs);
  wb.setWindowTitle(QString::fromStdString(lzk::T("main_win_title", {{"app_name", lzk::T("app_name")},
                                                                      {"ver", lzk::APP_VER},
                                                                      {"sign", lzk::T("sign_text")},
                                                                      {"qq", deploy.dev_qq}})));
  wb.show();
  wb.restore_last_dir();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  lzk::init_base_dir(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The shared catalogue exists before either edition starts.
  lzk::DeployConfig deploy = lzk::load_deploy();
  lzk::UITextManager::instance().set_default("sign_text", deploy.sign_text);
  for (const auto& a : args) {
    if (a == "--web") {
      std::cerr << "网页版尚未提供，请使用桌面版或 lanzhoukit drops 命令。\n";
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
  return run_desktop(argc, argv);
}
