// Entry: the desktop edition, the web console, or a batch verb.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/elf_info.h"
#include "base/platform.h"
#include "base/process.h"
#include "shell/settings.h"
#include "shell/ui_text.h"
#include "cli/command_table.h"
#include "servers/remote_store.h"
#include "update/updater.h"

namespace {

// The forms of the program that are not a group of batch verbs; the
// groups come from the command table.
const lzk::cli::Form kForms[] = {
    {"", "桌面版"},
    {"<目录或文件>", "桌面版，并打开这个 MonItems 目录或爆率文件"},
    {"--web [--port N] [--no-browser]", "网页版（本机 127.0.0.1，默认端口 18632）"},
    {"--version", "显示程序的版本"},
    {"accounts <命令> ...", "网页版账号（add 名称 [--admin]、passwd、remove、list）"},
};
// Groups whose verbs live in the web module.
const std::string_view kWebGroups[] = {"accounts"};

std::string program_help() {
  return lzk::cli::program_help(std::string("岚舟百宝箱 ") + lzk::APP_VER, kForms, lzk::cli::all_groups(), kWebGroups);
}

// A module beside the executable belongs to this build only when it needs
// this build's logic library (whose name carries the version) and reports
// this version: after an incomplete copy or update an old module is refused
// before it is loaded, instead of running against another build's library.
bool module_is_ours(const std::string& module, const char* what) {
  const std::string ours = std::string("liblzk_logic.so.") + lzk::APP_VER;
  std::vector<std::string> needed;
  std::string why;
  if (!lzk::elf_needed_libraries(module, needed, why)) return true;  // dlopen reports a missing or broken file
  for (const auto& n : needed) {
    if (n.rfind("liblzk_logic.so", 0) == 0 && n != ours) {
      std::string theirs = n.size() > 16 ? n.substr(16) : "未知";
      std::cerr << what << "组件 " << module << " 的版本（" << theirs << "）与程序（" << lzk::APP_VER
                << "）不一致，拒绝加载；请重新解压或安装完整的程序\n";
      return false;
    }
  }
  return true;
}

bool module_matches(const lzk::platform::Module& handle, const std::string& module, const char* what) {
  using Version = const char* (*)();
  auto version = reinterpret_cast<Version>(handle.symbol("lzk_module_version"));
  const char* v = version ? version() : nullptr;
  if (v && std::strcmp(v, lzk::APP_VER) == 0) return true;
  std::cerr << what << "组件 " << module << " 的版本（" << (v ? v : "未知") << "）与程序（" << lzk::APP_VER
            << "）不一致，拒绝加载；请重新解压或安装完整的程序\n";
  return false;
}

// The web edition lives in a module beside the executable (see web_module.cpp).
int run_web_module(const std::vector<std::string>& args, bool accounts) {
  std::string module = lzk::base_dir_of_executable() + "/" + lzk::platform::module_file_name("liblanzhoukit_web");
  if (!module_is_ours(module, "网页版")) return 1;
  std::string why;
  static const lzk::platform::Module handle = lzk::platform::Module::load(module, why);
  if (!handle.loaded()) {
    std::cerr << "无法加载网页版组件 " << module << "：" << why << "\n";
    return 1;
  }
  if (!module_matches(handle, module, "网页版")) return 1;
  using Run = int (*)(const std::vector<std::string>*, int);
  auto run = reinterpret_cast<Run>(handle.symbol("lzk_run_web_module"));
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
  std::string module =
      lzk::base_dir_of_executable() + "/" + lzk::platform::module_file_name("liblanzhoukit_desktop");
  if (!module_is_ours(module, "桌面版")) return 1;
  std::string why;
  static const lzk::platform::Module handle = lzk::platform::Module::load(module, why);
  if (!handle.loaded()) {
    std::cerr << "无法加载桌面版组件 " << module << "：" << why << "\n";
    return 1;
  }
  if (!module_matches(handle, module, "桌面版")) return 1;
  using RunDesktop = int (*)(int, char**);
  auto run = reinterpret_cast<RunDesktop>(handle.symbol("lzk_run_desktop"));
  if (!run) {
    std::cerr << "桌面版组件不完整：" << module << "\n";
    return 1;
  }
  return run(argc, argv);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  lzk::platform::prepare_console();
  lzk::init_base_dir(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The self-update's second half: this is the new version, started by the
  // old one to swap the program files once it has ended.
  if (!args.empty() && args[0] == "--upgrade-launcher") {
    return lzk::update::run_launcher({args.begin() + 1, args.end()}, std::cerr);
  }
  // An update interrupted while it swapped the files is undone before anything else runs.
  {
    const std::string program_dir = lzk::base_dir_of_executable();
    lzk::update::Recovery rec = lzk::update::recover_interrupted(lzk::platform::path_from_utf8(program_dir));
    if (!rec.note.empty()) std::cerr << "提示：" << rec.note << "\n";
    if (rec.program_replaced) {
      // The running file is no longer the folder's program: start the folder's.
      std::vector<std::string> same(argv + 1, argv + argc);
      std::cerr << lzk::exec_program(program_dir + "/" + lzk::update::PROGRAM_FILE, same) << "\n";
      return 1;
    }
  }
  // The shared catalogue exists before either edition starts.
  lzk::DeployConfig deploy = lzk::load_deploy();
  lzk::UITextManager::instance().set_default("sign_text", deploy.sign_text);
  for (const auto& a : args) {
    if (a == "--web") {
      // The web edition keeps UI texts and server lists in the same store; it
      // starts serving at once and reads the store's texts meanwhile.
      if (std::string warn = lzk::bind_process_store(true); !warn.empty()) std::cerr << "提示：" << warn << "\n";
      return run_web_module(args, false);
    }
  }
  if (!args.empty() && args[0] == "accounts") {
    return run_web_module({args.begin() + 1, args.end()}, true);
  }
  if (const lzk::cli::Group* group = args.empty() ? nullptr : lzk::cli::find_group(args[0])) {
    lzk::cli::Io io{std::cin, std::cout, std::cerr, {}, {}};
    if (group->name == "items" || group->name == "servers") {
      // The item database and the server list are the operator's: a
      // deploy.json name that cannot name the file is refused here instead
      // of being bent into one.
      lzk::OperatorName op = lzk::operator_name();
      if (!op.ok()) {
        std::cerr << "错误：" << op.error << "\n";
        return lzk::cli::exit_code(lzk::cli::Status::Failed);
      }
      io.home = lzk::base_dir();
      io.operator_name = op.name;
    }
    if (group->name == "servers") {
      if (std::string warn = lzk::bind_process_store(); !warn.empty()) std::cerr << "提示：" << warn << "\n";
    }
    return lzk::cli::dispatch(*group, {args.begin() + 1, args.end()}, io);
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << program_help();
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    if (args.size() > 1) {
      std::cerr << "错误：--version 不带参数\n";
      return 2;
    }
    std::cout << "岚舟百宝箱 " << lzk::APP_VER << "\n";
    return 0;
  }
  if (!args.empty()) {
    // Anything else names a folder or drop file for the desktop to open.
    std::error_code ec;
    if (args[0].empty() || args[0][0] == '-' || !std::filesystem::exists(lzk::platform::path_from_utf8(args[0]), ec)) {
      std::cerr << "错误：未知参数「" << args[0] << "」，也不是已有的目录或文件\n" << program_help();
      return 2;
    }
  }
  // The desktop keeps UI texts and server lists in the remote store (or
  // locally). The store's texts are read in the background: the window waits
  // a moment for them (a store that answers at once gives its texts to the
  // first window) and takes them when they come later.
  if (std::string warn = lzk::bind_process_store(true); !warn.empty()) std::cerr << "提示：" << warn << "\n";
  lzk::UITextManager::instance().wait_loaded(std::chrono::milliseconds(1500));
  return run_desktop(argc, argv);
}
