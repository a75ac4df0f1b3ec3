#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/settings.h"
#include "app/theme.h"
#include "app/ui_text.h"
#include "core/test_util.h"
#include "base/json_io.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;
using test::write_bytes;

class HomeTest : public testing::Test {
 protected:
  void SetUp() override { setenv("LANZHOU_HOME", home_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  std::string file(const std::string& n) { return home_.file(n); }
  TempDir home_;
};

TEST(HoverColours, LightenAndDarken) {
  struct Case {
    const char* bg;
    const char* hover;
    const char* pressed;
  };
  for (const Case& c : {Case{"#2563EB", "#3E7CFF", "#0745CD"}, Case{"#0F1B2D", "#283446", "#00000F"},
                        Case{"#F0F4F8", "#FFFFFF", "#D2D6DA"}, Case{"#abcdef", "#C4E6FF", "#8DAFD1"},
                        Case{"white", "white", "white"}, Case{"#FFF", "#FFF", "#FFF"}, Case{"#GG0000", "#GG0000", "#GG0000"}}) {
    EXPECT_EQ(lighten(c.bg), c.hover) << c.bg;
    EXPECT_EQ(darken(c.bg), c.pressed) << c.bg;
  }
}

TEST_F(HomeTest, ThemePreferenceAndPalette) {
  EXPECT_EQ(load_theme_pref(), "light");  // no settings file
  apply_theme(load_theme_pref());
  EXPECT_EQ(C_BG, "#F0F4F8");
  EXPECT_EQ(C_ACCENT, "#2563EB");
  save_theme_pref("dark");
  EXPECT_EQ(load_theme_pref(), "dark");
  apply_theme("dark");
  EXPECT_EQ(C_BG, "#0F1B2D");
  EXPECT_EQ(C_TEXT3, "#93A6C4");
  apply_theme("purple");  // any other word is dark
  EXPECT_EQ(get_theme(), "dark");
  EXPECT_EQ(C_PANEL, "#17263F");
  apply_theme("light");
  EXPECT_EQ(C_CYAN_H, "#0E7490");
  EXPECT_EQ(std::string(C_TEAL), "#0D9488");
  EXPECT_EQ(theme_display_name("dark"), "深色模式");
  EXPECT_EQ(theme_display_name("light"), "亮色模式");
}

TEST_F(HomeTest, SettingsWritersKeepOtherKeys) {
  write_bytes(file("settings.json"), R"({"other": 1, "theme": "light"})");
  ASSERT_TRUE(write_setting("last_dir", "/srv/中文/MonItems"));
  save_theme_pref("dark");
  Json s = read_settings();
  EXPECT_EQ(s["other"], 1);
  EXPECT_EQ(s["theme"], "dark");
  EXPECT_EQ(s["last_dir"], "/srv/中文/MonItems");
  EXPECT_EQ(file_bytes(file("settings.json")),
            "{\n  \"other\": 1,\n  \"theme\": \"dark\",\n  \"last_dir\": \"/srv/中文/MonItems\"\n}");
}

TEST_F(HomeTest, BrokenSettingsAreMovedAsideNotOverwritten) {
  write_bytes(file("settings.json"), "{broken");
  EXPECT_EQ(read_settings(), Json::object());
  EXPECT_EQ(load_theme_pref(), "light");
  ASSERT_TRUE(write_setting("theme", "dark"));
  int broken = 0;
  for (auto& e : std::filesystem::directory_iterator(home_.path())) {
    std::string n = e.path().filename().string();
    if (n.rfind("settings.json.broken-", 0) == 0) {
      ++broken;
      EXPECT_EQ(file_bytes(e.path().string()), "{broken");
    }
  }
  EXPECT_EQ(broken, 1);
  EXPECT_EQ(read_settings()["theme"], "dark");
  write_bytes(file("settings.json"), "[1,2]");  // valid JSON but not an object: reads as empty
  EXPECT_EQ(read_settings(), Json::object());
}

TEST_F(HomeTest, DeployConfigHasNoBuiltInValues) {
  DeployConfig empty = load_deploy();
  EXPECT_EQ(empty.dev_qq, "");
  EXPECT_EQ(empty.sign_text, "");
  write_bytes(file("deploy.json"), R"({"DEV_QQ": "12345", "sign_text": "岚舟出品", "extra": true})");
  DeployConfig c = load_deploy();
  EXPECT_EQ(c.dev_qq, "12345");
  EXPECT_EQ(c.sign_text, "岚舟出品");
}

TEST(OperatorName, OneSafeComponent) {
  EXPECT_EQ(safe_component("alice"), "alice");
  EXPECT_EQ(safe_component("张三"), "张三");
  EXPECT_EQ(safe_component("../etc"), ".._etc");
  EXPECT_EQ(safe_component("a/b\\c d"), "a_b_c_d");
  EXPECT_EQ(safe_component(""), "operator");
  EXPECT_EQ(safe_component(".."), "operator");
  EXPECT_LE(safe_component(std::string(300, 'x')).size(), 64u);
  std::string me = operator_name();
  EXPECT_FALSE(me.empty());
  EXPECT_EQ(me.find('/'), std::string::npos);
}

TEST(BraceFormat, NamedPlaceholders) {
  EXPECT_EQ(format_braces("◆ {app_name}", {{"app_name", "岚舟百宝箱"}}), "◆ 岚舟百宝箱");
  EXPECT_EQ(format_braces("{{literal}} {a}", {{"a", "x"}}), "{literal} x");
  EXPECT_FALSE(format_braces("你好 {name}", {{"user", "x"}}));
  EXPECT_FALSE(format_braces("bad } brace", {{"a", "x"}}));
  EXPECT_FALSE(format_braces("open { brace", {{"a", "x"}}));
  EXPECT_FALSE(format_braces("{}", {{"a", "x"}}));
  EXPECT_EQ(format_braces("下载进度：{pct}%", {{"pct", "50"}}), "下载进度：50%");
}

class CatalogueTest : public testing::Test {
 protected:
  void SetUp() override { UITextManager::instance().set_custom({}); }
  void TearDown() override { UITextManager::instance().set_custom({}); }
};

TEST_F(CatalogueTest, LookupsAndOverrides) {
  auto& ui = UITextManager::instance();
  EXPECT_EQ(ui.get("main_title", {{"app_name", "岚舟百宝箱"}}), "◆ 岚舟百宝箱");
  EXPECT_EQ(ui.get("main_title"), "◆ {app_name}");
  EXPECT_EQ(ui.get("no_such_key"), "no_such_key");
  EXPECT_EQ(ui.get("btn_open_dir"), "打开 MonItems 目录");
  ui.set_custom({{"welcome", "你好 {name}"}, {"btn_reload", ""}, {"unknown_key", "保留"}});
  EXPECT_EQ(ui.get("welcome", {{"user", "张三"}}), "你好 {name}");  // malformed override shows unformatted
  EXPECT_EQ(ui.get("btn_reload"), "");                            // an empty override counts
  EXPECT_EQ(ui.get("unknown_key"), "保留");
  // Without a store an override save reports failure but takes effect.
  EXPECT_FALSE(ui.save_all({{"app_name", "新名字"}}));
  EXPECT_EQ(ui.get("app_name"), "新名字");
  auto items = ui.all_items();
  EXPECT_EQ(std::get<0>(items[0]), "app_name");
  EXPECT_EQ(std::get<1>(items[0]), "新名字");
  EXPECT_EQ(std::get<2>(items[0]), "岚舟百宝箱");
  EXPECT_FALSE(ui.reset());
  EXPECT_EQ(ui.get("app_name"), "岚舟百宝箱");
}

// A store in memory that can be told to fail.
class MemoryStore : public TextStore {
 public:
  std::optional<Json> doc;
  bool fail_write = false;
  std::optional<Json> read(const std::string&) override { return doc; }
  void write(const std::string&, const Json& data) override {
    if (fail_write) throw std::runtime_error("unreachable");
    doc = data;
  }
};

TEST_F(CatalogueTest, SavesThroughABoundStore) {
  auto store = std::make_shared<MemoryStore>();
  auto& ui = UITextManager::instance(store);  // already created: binds without loading
  EXPECT_TRUE(ui.has_store());
  EXPECT_TRUE(ui.save_all({{"app_name", "甲"}}));
  EXPECT_EQ(store->doc->dump(), R"({"app_name":"甲"})");
  store->fail_write = true;
  EXPECT_FALSE(ui.save_all({{"app_name", "乙"}}));
  EXPECT_EQ(ui.get("app_name"), "乙");
  store->fail_write = false;
  EXPECT_TRUE(ui.reset());
  EXPECT_EQ(store->doc->dump(), "{}");
}

TEST(Catalogue, KeysOrderAndCategories) {
  std::set<std::string> keys;
  for (const auto& [k, v] : DEFAULT_UI_TEXT) {
    EXPECT_TRUE(keys.insert(k).second) << "duplicate " << k;
    for (char c : k) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << k;
  }
  EXPECT_EQ(keys.size(), 276u);
  ASSERT_EQ(UI_CATEGORIES.size(), 16u);
  std::set<std::string> in_category;
  for (const auto& [cat, list] : UI_CATEGORIES) {
    EXPECT_TRUE(keys.count(cat)) << cat;
    for (const auto& k : list) {
      EXPECT_TRUE(keys.count(k)) << k;
      in_category.insert(k);
    }
  }
  EXPECT_EQ(in_category.size(), 248u);
  // The outside keys are the category keys and twelve others.
  std::set<std::string> outside;
  for (const auto& k : keys) {
    if (!in_category.count(k)) outside.insert(k);
  }
  EXPECT_EQ(outside.size(), 28u);
  EXPECT_TRUE(outside.count("file_count"));
  EXPECT_TRUE(outside.count("version_import_success"));
  // Catalogue order: main_win_title right after welcome; file_count after file_list_title.
  auto pos = [&](const std::string& k) {
    for (size_t i = 0; i < DEFAULT_UI_TEXT.size(); ++i) {
      if (DEFAULT_UI_TEXT[i].first == k) return i;
    }
    return DEFAULT_UI_TEXT.size();
  };
  EXPECT_EQ(pos("main_win_title"), pos("welcome") + 1);
  EXPECT_EQ(pos("file_count"), pos("file_list_title") + 1);
  EXPECT_EQ(pos("ui_category_help"), pos("help_content") + 1);
  EXPECT_EQ(pos("version_import_success") + 1, pos("version_delete_confirm"));
  EXPECT_EQ(DEFAULT_UI_TEXT.back().first, "ui_category_upgrade");
  EXPECT_EQ(UITextManager::instance().get("help_content"), "");
  EXPECT_EQ(UITextManager::instance().get("ui_category_app"), "程序信息");
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// Without LANZHOU_HOME the files live beside the executable; writing a
// setting there must not wait on itself.
TEST(BaseDir, ExecutableFolderWithoutHome) {
  unsetenv("LANZHOU_HOME");
  init_base_dir(nullptr);
  std::string dir = base_dir();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "app_tests")) << dir;
  std::string settings = (std::filesystem::path(dir) / "settings.json").string();
  std::string before = std::filesystem::exists(settings) ? test::file_bytes(settings) : "";
  EXPECT_TRUE(write_setting("probe", 1));
  EXPECT_EQ(read_settings()["probe"], 1);
  if (before.empty()) {
    std::filesystem::remove(settings);
  } else {
    test::write_bytes(settings, before);
  }
}

}  // namespace
}  // namespace lzk
