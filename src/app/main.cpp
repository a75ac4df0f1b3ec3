// Entry: the desktop edition, the web console, or a batch verb.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "shell/ui_text.h"
#include "cli/drops_cmd.h"
#include "cli/fakeplayers_cmd.h"
#include "cli/items_cmd.h"
#include "cli/scripts_cmd.h"
#include "cli/versions_cmd.h"
#include "cli/zones_cmd.h"
#include "cli/site_cmd.h"
#include "cli/servers_cmd.h"
#include "servers/remote_store.h"

namespace {

const std::string kHelp = std::string("岚舟百宝箱 ") + lzk::APP_VER +
    "\n"
    "\n"
    "用法：\n"
    "  lanzhoukit                    桌面版\n"
    "  lanzhoukit <目录或文件>       桌面版，并打开这个 MonItems 目录或爆率文件\n"
    "  lanzhoukit --web [--port N] [--no-browser]\n"
    "                                网页版（本机 127.0.0.1，默认端口 18632）\n"
    "  lanzhoukit accounts <命令> ... 网页版账号（add 名称 [--admin]、passwd、remove、list）\n"
    "  lanzhoukit drops <命令> ...   爆率文件批处理（stats、scheme、scale、keyword、dump、diagnose、repair、\n"
    "                                analyze、schemes），无需图形界面\n"
    "  lanzhoukit scripts <命令> ... NPC脚本检查、格式化、模板与装备脚本生成、脚本大全\n"
    "                                （check、format、templates、template、smart、equipment、library）\n"
    "  lanzhoukit items <命令> ...   当前操作员的物品库（list、add、remove、import、scan、search、reset）\n"
    "  lanzhoukit fakeplayers <命令> ... 假人脚本：生成、部署到服务端、卸载（generate、deploy、undeploy）\n"
    "  lanzhoukit versions <命令> ...\n"
    "                                服务端版本：导入、切换、端口、地图、NPC（list、add、select、remove、rescan、\n"
    "                                info、ports、set-port、add-map、add-npc、scan、optimize）\n"
    "  lanzhoukit zones <命令> ...   版本的多区配置：区列表与生成 多区配置（list、add、remove、generate）\n"
    "  lanzhoukit site generate CONFIG.json OUTDIR\n"
    "                                按配置文件生成宣传网页（网页文件和 images 图片文件夹）\n"
    "  lanzhoukit servers <命令> ... 游戏服务器清单：列出、新增、删除、测试端口、批量上传与下载爆率文件\n"
    "                                （list、add、remove、probe、push、pull）\n"
    "\n"
    "lanzhoukit drops --help、scripts --help、items --help、versions --help、zones --help、fakeplayers --help、\n"
    "site --help、servers --help、accounts --help "
    "查看各组命令的说明。\n";

// The web edition lives in a module beside the executable (see web_module.cpp).
int run_web_module(const std::vector<std::string>& args, bool accounts) {
  std::string module = lzk::base_dir_of_executable() + "/liblanzhoukit_web.so";
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    std::cerr << "无法加载网页版组件 " << module << "：" << (why ? why : "未知原因") << "\n";
    return 1;
  }
  using Run = int (*)(const std::vector<std::string>*, int);
  auto run = reinterpret_cast<Run>(::dlsym(handle, "lzk_run_web_module"));
  if (!run) {
    std::cerr << "网页版组件不完整：" << module << "\n";
    return 1;
  }
  return run(&args, accounts ? 1 : 0);
}

// The desktop lives in a module beside the executable (see desktop_main.cpp).
int run_desktop(int argc, char** argv) {
#ifndef LZK_HAVE_DESKTOP
  (void)argc;
  (void)argv;
  std::cerr << "此版本未包含桌面版（构建时关闭了图形界面），请使用 lanzhoukit drops / scripts / versions 命令。\n";
  return 1;
#else
  // Without a display Qt would abort; say what is missing instead.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!platform || !*platform) && (!display || !*display) && (!wayland || !*wayland)) {
    std::cerr << "未检测到图形界面（没有设置 DISPLAY 或 WAYLAND_DISPLAY），无法启动桌面版。\n"
                 "请在桌面环境中运行，或用 xvfb-run lanzhoukit；批量处理请用 lanzhoukit drops / scripts / versions。\n";
    return 1;
  }
  std::string module = lzk::base_dir_of_executable() + "/liblanzhoukit_desktop.so";
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    std::cerr << "无法加载桌面版组件 " << module << "：" << (why ? why : "未知原因") << "\n";
    return 1;
  }
  using RunDesktop = int (*)(int, char**);
  auto run = reinterpret_cast<RunDesktop>(::dlsym(handle, "lzk_run_desktop"));
  if (!run) {
    std::cerr << "桌面版组件不完整：" << module << "\n";
    return 1;
  }
  return run(argc, argv);
#endif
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
      // The web edition keeps UI texts and server lists in the same store.
      if (std::string warn = lzk::bind_process_store(); !warn.empty()) std::cerr << "提示：" << warn << "\n";
      return run_web_module(args, false);
    }
  }
  if (!args.empty() && args[0] == "accounts") {
    return run_web_module({args.begin() + 1, args.end()}, true);
  }
  if (!args.empty() && args[0] == "drops") {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return lzk::run_drops(rest, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "scripts") {
    return lzk::run_scripts({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "fakeplayers") {
    return lzk::run_fakeplayers({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "versions") {
    return lzk::run_versions({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "zones") {
    return lzk::run_zones({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "site") {
    return lzk::run_site({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "items") {
    // The database is the operator's: a deploy.json name that cannot name
    // the file stops here instead of being bent into one.
    lzk::OperatorName op = lzk::operator_name();
    if (!op.ok()) {
      std::cerr << "错误：" << op.error << "\n";
      return 2;
    }
    return lzk::run_items({args.begin() + 1, args.end()}, lzk::base_dir(), op.name, std::cout, std::cerr);
  }
  if (!args.empty() && args[0] == "servers") {
    lzk::OperatorName op = lzk::operator_name();
    if (!op.ok()) {
      std::cerr << "错误：" << op.error << "\n";
      return 2;
    }
    if (std::string warn = lzk::bind_process_store(); !warn.empty()) std::cerr << "提示：" << warn << "\n";
    return lzk::run_servers({args.begin() + 1, args.end()}, op.name, std::cin, std::cout, std::cerr);
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.empty()) {
    // Anything else names a folder or drop file for the desktop to open.
    std::error_code ec;
    if (args[0].empty() || args[0][0] == '-' || !std::filesystem::exists(args[0], ec)) {
      std::cerr << "错误：未知参数「" << args[0] << "」，也不是已有的目录或文件\n" << kHelp;
      return 2;
    }
  }
  // The desktop keeps UI texts and server lists in the remote store (or locally).
  if (std::string warn = lzk::bind_process_store(); !warn.empty()) std::cerr << "提示：" << warn << "\n";
  return run_desktop(argc, argv);
}
