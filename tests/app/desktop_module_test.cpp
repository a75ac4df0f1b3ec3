// What the program sets before the desktop loads reaches the desktop module:
// both use the one copy of the catalogue in the shared application library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/settings.h"
#include "shell/ui_text.h"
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

}  // namespace
}  // namespace lzk
