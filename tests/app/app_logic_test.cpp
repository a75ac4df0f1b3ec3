#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "shell/theme.h"
#include "shell/ui_text.h"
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

// Colour arithmetic that stays out of theme.cpp, so the checks below do not
// lean on the code they check.
struct Rgb {
  int r = -1, g = -1, b = -1;
};

Rgb parse_rgb(const std::string& c) {
  Rgb out;
  if (c.size() != 7 || c[0] != '#') return out;
  for (size_t i = 1; i < 7; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return out;
  }
  out.r = std::stoi(c.substr(1, 2), nullptr, 16);
  out.g = std::stoi(c.substr(3, 2), nullptr, 16);
  out.b = std::stoi(c.substr(5, 2), nullptr, 16);
  return out;
}

bool is_rgb(const std::string& c) { return parse_rgb(c).r >= 0; }

// Relative luminance as WCAG 2 defines it (sRGB channels linearised).
double luminance(const std::string& c) {
  Rgb v = parse_rgb(c);
  auto lin = [](int channel) {
    double x = channel / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(v.r) + 0.7152 * lin(v.g) + 0.0722 * lin(v.b);
}

double contrast(const std::string& a, const std::string& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ColourMaths, ContrastOfKnownPairs) {
  EXPECT_NEAR(contrast("#000000", "#FFFFFF"), 21.0, 1e-9);
  EXPECT_NEAR(contrast("#FFFFFF", "#000000"), 21.0, 1e-9);
  EXPECT_NEAR(contrast("#777777", "#777777"), 1.0, 1e-9);
  EXPECT_NEAR(contrast("#767676", "#FFFFFF"), 4.54, 0.01);  // the usual grey that just passes on white
  EXPECT_FALSE(is_rgb("#12345"));
  EXPECT_FALSE(is_rgb("#12345G"));
}

// Every colour a theme can put on screen, with the theme table it came from.
struct NamedSlot {
  const char* name;
  const std::string* value;
};
const NamedSlot kSlots[] = {
    {"C_BG", &C_BG},         {"C_PANEL", &C_PANEL},   {"C_PANEL2", &C_PANEL2}, {"C_CARD", &C_CARD},
    {"C_BORDER", &C_BORDER}, {"C_ACCENT", &C_ACCENT}, {"C_ACCENT_H", &C_ACCENT_H}, {"C_GOLD", &C_GOLD},
    {"C_SUCCESS", &C_SUCCESS}, {"C_SUCCESS_H", &C_SUCCESS_H}, {"C_DANGER", &C_DANGER}, {"C_DANGER_H", &C_DANGER_H},
    {"C_INFO", &C_INFO},     {"C_INFO_H", &C_INFO_H}, {"C_PURPLE", &C_PURPLE}, {"C_PURPLE_H", &C_PURPLE_H},
    {"C_PINK", &C_PINK},     {"C_PINK_H", &C_PINK_H}, {"C_CYAN", &C_CYAN},     {"C_CYAN_H", &C_CYAN_H},
    {"C_TEXT", &C_TEXT},     {"C_TEXT2", &C_TEXT2},   {"C_TEXT3", &C_TEXT3}};

size_t palette_index(const char* name) {
  for (size_t i = 0; i < PALETTE_SIZE; ++i) {
    if (std::string(PALETTE_NAMES[i]) == name) return i;
  }
  return PALETTE_SIZE;
}

std::map<std::string, std::string> palette_now() {
  std::map<std::string, std::string> out;
  for (const auto& s : kSlots) out[s.name] = *s.value;
  return out;
}

TEST(Palette, SwitchingFillsEveryColourFromItsThemeAndBack) {
  apply_theme("light");
  const auto light = palette_now();
  for (const auto& [theme, table] : {std::pair{"dark", &DARK_THEME}, std::pair{"light", &LIGHT_THEME}}) {
    apply_theme(theme);
    EXPECT_EQ(get_theme(), theme);
    for (const auto& s : kSlots) {
      size_t i = palette_index(s.name);
      ASSERT_LT(i, PALETTE_SIZE) << s.name << " has no place in the palette";
      EXPECT_EQ(*s.value, (*table)[i]) << theme << " " << s.name;
    }
  }
  // Dark and back gives exactly the palette it started from.
  apply_theme("dark");
  EXPECT_NE(palette_now(), light);
  apply_theme("light");
  EXPECT_EQ(palette_now(), light);
}

// lighten/darken pass anything that is not "#RRGGBB" through unchanged, so a
// malformed palette colour would give a button no hover or press feedback.
TEST(Palette, EveryColourIsHexRgb) {
  for (const auto* table : {&DARK_THEME, &LIGHT_THEME}) {
    for (size_t i = 0; i < PALETTE_SIZE; ++i) EXPECT_TRUE(is_rgb((*table)[i])) << PALETTE_NAMES[i] << " " << (*table)[i];
  }
  EXPECT_TRUE(is_rgb(C_TEAL));
  EXPECT_TRUE(is_rgb(C_TEAL_H));
}

const char* const kBackgrounds[] = {"C_BG", "C_PANEL", "C_PANEL2", "C_CARD"};
const char* const kTexts[] = {"C_TEXT", "C_TEXT2", "C_TEXT3"};

// A light theme draws dark text on light surfaces and a dark theme the
// reverse: a colour swapped between the two tables shows up here.
TEST(Palette, TextAndBackgroundsSwapSidesBetweenThemes) {
  for (const auto& [theme, text_is_darker] : {std::pair{"light", true}, std::pair{"dark", false}}) {
    apply_theme(theme);
    auto p = palette_now();
    for (const char* text : kTexts) {
      for (const char* bg : kBackgrounds) {
        EXPECT_EQ(luminance(p[text]) < luminance(p[bg]), text_is_darker) << theme << " " << text << " on " << bg;
      }
    }
  }
  apply_theme("light");
}

// The pairs the windows draw. Body text: C_TEXT on dialogs (C_BG), fields,
// tables, menus and the help page (C_CARD) and plain buttons (C_PANEL2);
// C_TEXT2 labels on the toolbar and edit rows (C_PANEL), on dialogs and the
// file list box (C_BG) and on the theme button (C_PANEL2); the 11 pt scheme
// heading in C_ACCENT on C_BG. Those need 4.5:1. The 14 pt bold window titles
// in C_ACCENT on C_PANEL are large text and need 3:1.
TEST(Palette, TextIsLegibleOnTheSurfacesItIsDrawnOn) {
  struct Pair {
    const char* text;
    const char* bg;
    double min_ratio;
  };
  const Pair pairs[] = {{"C_TEXT", "C_BG", 4.5},     {"C_TEXT", "C_CARD", 4.5},    {"C_TEXT", "C_PANEL2", 4.5},
                        {"C_TEXT2", "C_PANEL", 4.5}, {"C_TEXT2", "C_BG", 4.5},     {"C_TEXT2", "C_PANEL2", 4.5},
                        {"C_ACCENT", "C_BG", 4.5},   {"C_ACCENT", "C_PANEL", 3.0}};
  for (const char* theme : {"light", "dark"}) {
    apply_theme(theme);
    auto p = palette_now();
    for (const Pair& c : pairs) {
      EXPECT_GE(contrast(p[c.text], p[c.bg]), c.min_ratio)
          << theme << ": " << c.text << " " << p[c.text] << " on " << c.bg << " " << p[c.bg];
    }
  }
  apply_theme("light");
}

// The program's own contrast arithmetic agrees with the one above.
TEST(ColourMaths, ContrastRatioOfThePaletteAgreesWithWcag) {
  std::vector<std::string> colours = {"#000000", "#FFFFFF", "#767676"};
  for (const auto* table : {&DARK_THEME, &LIGHT_THEME}) colours.insert(colours.end(), table->begin(), table->end());
  for (const auto& a : colours) {
    for (const auto& b : colours) EXPECT_NEAR(contrast_ratio(a, b), contrast(a, b), 1e-9) << a << " " << b;
  }
  EXPECT_EQ(contrast_ratio("white", "#000000"), 1.0);  // not a colour it can measure
  EXPECT_FALSE(relative_luminance("#12345G"));
}

// Hue in degrees and lightness, worked out here, so the shade checks below do
// not lean on theme.cpp.
std::pair<double, double> hue_lightness(const std::string& c) {
  Rgb v = parse_rgb(c);
  double r = v.r / 255.0, g = v.g / 255.0, b = v.b / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  double h = 0;
  if (d > 0) {
    if (hi == r) h = 60 * std::fmod((g - b) / d + 6, 6);
    else if (hi == g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  return {h, (hi + lo) / 2};
}

double hue_distance(double a, double b) {
  double d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

TEST(ColourMaths, LegibleTextKeepsItsHueAndReachesTheRatio) {
  struct Case {
    const char* text;
    const char* bg;
    double min;
    const char* kept_hue_of;  // the colour whose hue the result keeps; nullptr when it must stay as given
  };
  const Case cases[] = {
      {"#F4F8FF", "#0F1B2D", 4.5, nullptr},    // already reads: unchanged
      {"#94A3B8", "#FFFFFF", 4.5, "#94A3B8"},  // muted slate on white: a darker slate
      {"#94A3B8", "#F0F4F8", 4.5, "#94A3B8"},
      {"#475569", "#17263F", 4.5, "#475569"},  // dark slate on a dark panel: a lighter slate
      {"#D97706", "#F8FAFC", 4.5, "#D97706"},  // gold headings on the light theme
      {"#FFFFFF", "#FCD34D", 4.5, "#FCD34D"},  // white on a gold button: dark amber
      {"#FFFFFF", "#06B6D4", 4.5, "#06B6D4"},
      {"#FFFFFF", "#10B981", 4.5, "#10B981"},
      {"#000000", "#2563EB", 4.5, "#2563EB"},  // black on a strong blue: a pale blue
      {"#2563EB", "#FFFFFF", 3.0, nullptr},
      {"#FFFFFF", "#3B82F6", 4.5, "#3B82F6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on " + c.bg);
    const std::string out = legible_on(c.text, c.bg, c.min);
    ASSERT_TRUE(is_rgb(out)) << out;
    EXPECT_GE(contrast(out, c.bg), c.min) << out;
    if (!c.kept_hue_of) {
      EXPECT_EQ(out, c.text);
    } else {
      EXPECT_NE(out, c.text);
      EXPECT_LT(hue_distance(hue_lightness(out).first, hue_lightness(c.kept_hue_of).first), 12.0) << out;
    }
  }
  EXPECT_EQ(legible_on("white", "#000000"), "white");  // named colours pass through
}

TEST(ColourMaths, BackdropForTextIsAShadeOfTheBackground) {
  for (const char* bg : {"#3B82F6", "#2563EB", "#8B5CF6", "#FCD34D"}) {
    SCOPED_TRACE(bg);
    const std::string out = backdrop_for(bg, "#FFFFFF");
    EXPECT_GE(contrast(out, "#FFFFFF"), 4.5) << out;
    EXPECT_LT(hue_distance(hue_lightness(out).first, hue_lightness(bg).first), 12.0) << out;
    if (contrast(bg, "#FFFFFF") >= 4.5) {
      EXPECT_EQ(out, bg);
    }
  }
}

// The colours worked out for the whole program read on what they are drawn on.
TEST(Palette, WorkedOutColoursReadOnTheirSurfaces) {
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    apply_theme(theme);
    const UiColours ui = ui_colours();
    EXPECT_GE(contrast(ui.selection_text, ui.selection), 4.5);
    EXPECT_GE(contrast(ui.selection, C_CARD), 2.0) << "a selected row must stand out from the rows";
    for (const std::string* bg : {&C_BG, &C_PANEL, &C_PANEL2, &C_CARD}) {
      EXPECT_GE(contrast(ui.heading, *bg), 4.5) << ui.heading << " on " << *bg;
      EXPECT_GE(contrast(ui.muted, *bg), 4.5) << ui.muted << " on " << *bg;
    }
    EXPECT_GE(contrast(ui.placeholder, C_CARD), 4.5);
    EXPECT_GE(contrast(ui.link, C_CARD), 4.5);
    EXPECT_GE(contrast(ui.disabled, C_BG), 3.0);
  }
  apply_theme("light");
}

TEST(HoverColours, LightenBrightensDarkenDimsAndBothStopAtTheEnds) {
  std::vector<std::string> colours = {"#000000", "#FFFFFF", "#808080", "#FF0000", "#00FF00", "#0000FF"};
  for (const auto* table : {&DARK_THEME, &LIGHT_THEME}) colours.insert(colours.end(), table->begin(), table->end());
  for (const std::string& c : colours) {
    SCOPED_TRACE(c);
    const std::string up = lighten(c), down = darken(c);
    ASSERT_TRUE(is_rgb(up));
    ASSERT_TRUE(is_rgb(down));
    if (c != "#FFFFFF") {
      EXPECT_GT(luminance(up), luminance(c));
    } else {
      EXPECT_EQ(up, "#FFFFFF");
    }
    if (c != "#000000") {
      EXPECT_LT(luminance(down), luminance(c));
    } else {
      EXPECT_EQ(down, "#000000");
    }
    // No channel wraps round: repeating ends at white or black and stays there.
    std::string l = c, d = c;
    for (int i = 0; i < 12; ++i) {
      std::string nl = lighten(l), nd = darken(d);
      EXPECT_GE(luminance(nl), luminance(l));
      EXPECT_LE(luminance(nd), luminance(d));
      l = nl;
      d = nd;
    }
    EXPECT_EQ(l, "#FFFFFF");
    EXPECT_EQ(d, "#000000");
  }
}

TEST_F(HomeTest, ThemePreference) {
  EXPECT_EQ(load_theme_pref(), "light");  // no settings file
  save_theme_pref("dark");
  EXPECT_EQ(load_theme_pref(), "dark");
  apply_theme("dark");
  const auto dark = palette_now();
  apply_theme("purple");  // any other word is dark
  EXPECT_EQ(get_theme(), "dark");
  EXPECT_EQ(palette_now(), dark);
  apply_theme("light");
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

TEST_F(HomeTest, OperatorNameFromDeployJsonOrTheSystemUser) {
  OperatorName os = operator_name();
  ASSERT_TRUE(os.ok());
  EXPECT_EQ(os.name, os_operator_name());
  write_bytes(file("deploy.json"), R"({"operator": "掌柜 甲"})");
  EXPECT_EQ(operator_name().name, "掌柜 甲");
  write_bytes(file("deploy.json"), R"({"operator": ""})");
  EXPECT_EQ(operator_name().name, os_operator_name());
  // Refused, never bent into another name.
  for (const char* bad : {R"({"operator": "../etc"})", R"({"operator": "a\\b"})", R"({"operator": "con"})",
                          R"({"operator": "x:y"})", R"({"operator": 7})", R"({"operator": "tab\tname"})"}) {
    write_bytes(file("deploy.json"), bad);
    OperatorName op = operator_name();
    EXPECT_FALSE(op.ok()) << bad;
    EXPECT_EQ(op.name, "") << bad;
    EXPECT_NE(op.error.find("deploy.json"), std::string::npos) << op.error;
  }
}

TEST(OperatorName, OneSafeComponent) {
  EXPECT_EQ(safe_component("alice"), "alice");
  EXPECT_EQ(safe_component("张三"), "张三");
  EXPECT_EQ(safe_component("../etc"), ".._etc");
  EXPECT_EQ(safe_component("a/b\\c d"), "a_b_c_d");
  EXPECT_EQ(safe_component(""), "operator");
  EXPECT_EQ(safe_component(".."), "operator");
  EXPECT_LE(safe_component(std::string(300, 'x')).size(), 64u);
  std::string me = operator_name().name;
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

// A title of parts joined by "·": a part whose values are all blank goes,
// with its separator; nothing dangles.
TEST(BraceFormat, PartsWithoutValuesAreLeftOut) {
  const std::string title = "{app_name} v{ver} ·  {sign} ·  开发者QQ {qq}";
  struct Case {
    const char* sign;
    const char* qq;
    const char* expected;
  };
  const Case cases[] = {
      {"岚舟出品", "12345", "岚舟百宝箱 v3.90.1 ·  岚舟出品 ·  开发者QQ 12345"},
      {"", "12345", "岚舟百宝箱 v3.90.1 ·  开发者QQ 12345"},
      {"岚舟出品", "", "岚舟百宝箱 v3.90.1 ·  岚舟出品"},
      {"", "", "岚舟百宝箱 v3.90.1"},
      {"  ", " ", "岚舟百宝箱 v3.90.1"},  // blank counts as empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_parts(title, {{"app_name", "岚舟百宝箱"}, {"ver", "3.90.1"}, {"sign", c.sign}, {"qq", c.qq}}),
              c.expected)
        << "sign「" << c.sign << "」 qq「" << c.qq << "」";
  }
  // Parts without placeholders stay; a part with one value of two stays.
  EXPECT_EQ(format_parts("{a} · 固定 · {b}{c}", {{"a", ""}, {"b", ""}, {"c", "x"}}), "固定 · x");
  // An operator's text that does not format comes back as written.
  EXPECT_EQ(format_parts("{a} · {missing}", {{"a", "x"}}), "{a} · {missing}");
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

TEST(Catalogue, KeysAreUniqueAndWellFormed) {
  std::set<std::string> keys;
  for (const auto& [k, v] : DEFAULT_UI_TEXT) {
    EXPECT_TRUE(keys.insert(k).second) << "duplicate " << k;
    EXPECT_FALSE(k.empty());
    for (char c : k) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << k;
  }
}

// The text editor shows the categories: a listed key must be one the program
// reads, each category needs a name to show, and a key in two categories
// would be edited in two places.
TEST(Catalogue, CategoriesListCatalogueKeysOnce) {
  std::map<std::string, std::string> defaults(DEFAULT_UI_TEXT.begin(), DEFAULT_UI_TEXT.end());
  std::map<std::string, std::string> listed_in;
  std::set<std::string> categories;
  for (const auto& [cat, list] : UI_CATEGORIES) {
    SCOPED_TRACE(cat);
    EXPECT_TRUE(categories.insert(cat).second) << "category twice";
    ASSERT_TRUE(defaults.count(cat)) << "category has no display name";
    EXPECT_FALSE(defaults[cat].empty());
    EXPECT_FALSE(list.empty());
    for (const auto& k : list) {
      EXPECT_TRUE(defaults.count(k)) << k << " is not in the catalogue";
      auto [it, fresh] = listed_in.emplace(k, cat);
      EXPECT_TRUE(fresh) << k << " is listed in " << it->second << " too";
    }
  }
  for (const auto& [k, cat] : listed_in) EXPECT_FALSE(categories.count(k)) << k << " is a category and an entry";
}

// Placeholder names inside single braces; "{{" and "}}" are literal braces.
std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      ++i;
    } else if (text[i] == '{') {
      size_t close = text.find('}', i);
      if (close == std::string::npos) break;
      out.insert(text.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return out;
}

TEST(Catalogue, DefaultPlaceholdersAreWellFormed) {
  for (const auto& [k, text] : DEFAULT_UI_TEXT) {
    TextValues values;
    for (const auto& name : placeholders(text)) values[name] = "<" + name + ">";
    auto formatted = format_braces(text, values);
    ASSERT_TRUE(formatted.has_value()) << k << ": " << text;
    for (const auto& [name, value] : values) EXPECT_NE(formatted->find(value), std::string::npos) << k << " " << name;
  }
}

// The windows fill these texts with the values named here; a default that asks
// for any other name would be shown with its braces unfilled.
TEST(Catalogue, DefaultsAskOnlyForTheValuesTheWindowsGive) {
  const std::pair<const char*, std::set<std::string>> uses[] = {
      {"main_title", {"app_name"}},
      {"welcome", {"user"}},
      {"main_win_title", {"app_name", "ver", "sign", "qq"}},
  };
  std::map<std::string, std::string> defaults(DEFAULT_UI_TEXT.begin(), DEFAULT_UI_TEXT.end());
  for (const auto& [key, given] : uses) {
    ASSERT_TRUE(defaults.count(key)) << key;
    for (const auto& name : placeholders(defaults[key])) EXPECT_TRUE(given.count(name)) << key << " asks for " << name;
  }
}

TEST_F(CatalogueTest, ItemsFollowTheCatalogueAndShowReplacedDefaults) {
  auto& ui = UITextManager::instance();
  const std::string key = DEFAULT_UI_TEXT.front().first;
  const std::string original = DEFAULT_UI_TEXT.front().second;
  ui.set_default(key, "运行时默认");
  EXPECT_EQ(ui.get(key), "运行时默认");
  ui.set_custom({{key, "操作员改过"}});
  EXPECT_EQ(ui.get(key), "操作员改过");  // an override wins over a replaced default
  auto items = ui.all_items();
  ASSERT_EQ(items.size(), DEFAULT_UI_TEXT.size());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(std::get<0>(items[i]), DEFAULT_UI_TEXT[i].first) << i;
  EXPECT_EQ(std::get<1>(items[0]), "操作员改过");
  EXPECT_EQ(std::get<2>(items[0]), "运行时默认");
  ui.set_custom({});
  EXPECT_EQ(ui.get(key), "运行时默认");
  ui.set_default(key, original);
  EXPECT_EQ(ui.get(key), original);
  // A blank help text means the window shows the built-in manual.
  EXPECT_EQ(ui.get("help_content"), "");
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
