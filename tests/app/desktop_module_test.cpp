// What the program sets before the desktop loads reaches the desktop module:
// both use the one copy of the catalogue in the shared application library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/settings.h"
#include "shell/ui_text.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

TEST(DesktopModule, SeesTheSignatureThatTheProgramSet) {
  test::TempDir home;
  ::setenv("LANZHOU_HOME", home.path().c_str(), 1);
  UITextManager::instance().set_default("sign_text", "岚舟测试署名");
  void* handle = ::dlopen(LZK_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  using Title = const char* (*)();
  auto title = reinterpret_cast<Title>(::dlsym(handle, "lzk_desktop_title"));
  ASSERT_NE(title, nullptr);
  std::string t = title();
  EXPECT_NE(t.find("岚舟测试署名"), std::string::npos) << t;
  EXPECT_NE(t.find(APP_VER), std::string::npos) << t;
  ::unsetenv("LANZHOU_HOME");
}

// Without a signature or contact the title is just name and version; with a
// contact from deploy.json the contact part comes back.
TEST(DesktopModule, TitleLeavesOutPartsWithoutValues) {
  test::TempDir home;
  ::setenv("LANZHOU_HOME", home.path().c_str(), 1);
  UITextManager::instance().set_default("sign_text", "");
  void* handle = ::dlopen(LZK_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  using Title = const char* (*)();
  auto title = reinterpret_cast<Title>(::dlsym(handle, "lzk_desktop_title"));
  ASSERT_NE(title, nullptr);
  const std::string name = UITextManager::instance().get("app_name");
  EXPECT_EQ(std::string(title()), name + " v" + APP_VER);
  test::write_bytes(home.file("deploy.json"), R"({"DEV_QQ": "12345"})");
  EXPECT_EQ(std::string(title()), name + " v" + APP_VER + " ·  开发者QQ 12345");
  ::unsetenv("LANZHOU_HOME");
}

// The program built with the desktop edition goes on to start it — for no
// argument and for an argument naming a folder or file — and without a
// display says so instead of crashing.
TEST(DesktopModule, ProgramWithoutADisplaySaysSo) {
  test::TempDir home;
  const std::string file = home.file("a.txt");
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("鸡肉 1/2\n", f);
    std::fclose(f);
  }
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANZHOU_HOME='" + home.path().string() + "' ";
  for (const std::string& arg : {std::string(), "'" + home.path().string() + "'", "'" + file + "'"}) {
    SCOPED_TRACE(arg);
    test::Program p = test::run_shell(env + LZK_BINARY + " " + arg + " 2>&1");
    EXPECT_EQ(p.code, 1) << p.output;
    EXPECT_NE(p.output.find("未检测到图形界面"), std::string::npos) << p.output;
  }
}

}  // namespace
}  // namespace lzk
