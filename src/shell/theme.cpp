#include "shell/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "shell/settings.h"
#include "base/json_io.h"

namespace lzk {

const std::array<const char*, PALETTE_SIZE> PALETTE_NAMES = {
    "C_BG",      "C_PANEL",  "C_PANEL2",   "C_CARD",   "C_BORDER", "C_ACCENT", "C_ACCENT_H", "C_GOLD",
    "C_SUCCESS", "C_SUCCESS_H", "C_DANGER", "C_DANGER_H", "C_INFO", "C_INFO_H", "C_PURPLE",   "C_PURPLE_H",
    "C_PINK",    "C_PINK_H", "C_CYAN",     "C_CYAN_H", "C_TEXT",   "C_TEXT2",  "C_TEXT3"};
const std::array<const char*, PALETTE_SIZE> DARK_THEME = {
    "#0F1B2D", "#17263F", "#1F3152", "#24385E", "#364B78", "#3B82F6", "#60A5FA", "#FCD34D",
    "#10B981", "#34D399", "#EF4444", "#F87171", "#3B82F6", "#60A5FA", "#8B5CF6", "#A78BFA",
    "#EC4899", "#F472B6", "#06B6D4", "#22D3EE", "#F4F8FF", "#C7D4E8", "#93A6C4"};
const std::array<const char*, PALETTE_SIZE> LIGHT_THEME = {
    "#F0F4F8", "#FFFFFF", "#F8FAFC", "#FFFFFF", "#E2E8F0", "#2563EB", "#1D4ED8", "#D97706",
    "#059669", "#047857", "#DC2626", "#B91C1C", "#3B82F6", "#2563EB", "#7C3AED", "#6D28D9",
    "#DB2777", "#BE185D", "#0891B2", "#0E7490", "#0F172A", "#475569", "#94A3B8"};

std::string C_BG, C_PANEL, C_PANEL2, C_CARD, C_BORDER, C_ACCENT, C_ACCENT_H, C_GOLD, C_SUCCESS, C_SUCCESS_H, C_DANGER,
    C_DANGER_H, C_INFO, C_INFO_H, C_PURPLE, C_PURPLE_H, C_PINK, C_PINK_H, C_CYAN, C_CYAN_H, C_TEXT, C_TEXT2, C_TEXT3;

namespace {

std::string g_theme = "light";

std::array<std::string*, PALETTE_SIZE> slots() {
  return {&C_BG,     &C_PANEL,   &C_PANEL2,   &C_CARD,   &C_BORDER, &C_ACCENT,   &C_ACCENT_H, &C_GOLD,
          &C_SUCCESS, &C_SUCCESS_H, &C_DANGER, &C_DANGER_H, &C_INFO, &C_INFO_H, &C_PURPLE,  &C_PURPLE_H,
          &C_PINK,   &C_PINK_H,  &C_CYAN,     &C_CYAN_H, &C_TEXT,   &C_TEXT2,    &C_TEXT3};
}

// The palette starts filled with the light theme.
const bool g_filled = [] {
  auto s = slots();
  for (size_t i = 0; i < PALETTE_SIZE; ++i) *s[i] = LIGHT_THEME[i];
  return true;
}();

bool parse_hex(std::string_view c, int rgb[3]) {
  if (c.size() != 7 || c[0] != '#') return false;
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    for (int j = 0; j < 2; ++j) {
      char ch = c[1 + 2 * k + j];
      int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    rgb[k] = v;
  }
  return true;
}

std::string shift(std::string_view colour, int delta) {
  int rgb[3];
  if (!parse_hex(colour, rgb)) return std::string(colour);
  char out[8];
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  std::snprintf(out, sizeof out, "#%02X%02X%02X", clamp(rgb[0] + delta), clamp(rgb[1] + delta), clamp(rgb[2] + delta));
  return out;
}

struct Hsl {
  double h = 0, s = 0, l = 0;  // h in [0, 6), s and l in [0, 1]
};

Hsl to_hsl(const int rgb[3]) {
  double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  Hsl out;
  out.l = (hi + lo) / 2;
  if (d <= 0) return out;
  out.s = d / (1 - std::fabs(2 * out.l - 1));
  if (hi == r) {
    out.h = std::fmod((g - b) / d + 6, 6);
  } else if (hi == g) {
    out.h = (b - r) / d + 2;
  } else {
    out.h = (r - g) / d + 4;
  }
  return out;
}

std::string to_hex(const Hsl& c) {
  double chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
  double x = chroma * (1 - std::fabs(std::fmod(c.h, 2) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(c.h)) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  double m = c.l - chroma / 2;
  auto channel = [m](double v) { return std::clamp(static_cast<int>(std::lround((v + m) * 255)), 0, 255); };
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(r), channel(g), channel(b));
  return out;
}

double luminance_of(const int rgb[3]) {
  auto lin = [](int channel) {
    double x = channel / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(rgb[0]) + 0.7152 * lin(rgb[1]) + 0.0722 * lin(rgb[2]);
}

// The first shade of `hue` (its hue and saturation) from lightness `from`
// toward black (darker) or white that gives text and bg `min_ratio`.
std::optional<std::string> walk_shades(const Hsl& hue, double from, bool darker, std::string_view bg,
                                       double min_ratio) {
  Hsl c = hue;
  for (int step = 0; step <= 200; ++step) {
    c.l = std::clamp(darker ? from - step * 0.005 : from + step * 0.005, 0.0, 1.0);
    std::string hex = to_hex(c);
    if (contrast_ratio(hex, bg) >= min_ratio) return hex;
    if (c.l <= 0.0 || c.l >= 1.0) break;
  }
  return std::nullopt;
}

// legible_on() for several backgrounds at once: adjusted until it reads on all.
std::string legible_on_all(std::string_view colour, std::initializer_list<std::string_view> bgs, double min_ratio) {
  std::string c(colour);
  for (int round = 0; round < 4; ++round) {
    bool all = true;
    for (std::string_view bg : bgs) {
      if (contrast_ratio(c, bg) < min_ratio) {
        c = legible_on(c, bg, min_ratio);
        all = false;
      }
    }
    if (all) break;
  }
  return c;
}

}  // namespace

std::optional<double> relative_luminance(std::string_view colour) {
  int rgb[3];
  if (!parse_hex(colour, rgb)) return std::nullopt;
  return luminance_of(rgb);
}

double contrast_ratio(std::string_view a, std::string_view b) {
  auto la = relative_luminance(a), lb = relative_luminance(b);
  if (!la || !lb) return 1.0;
  return (std::max(*la, *lb) + 0.05) / (std::min(*la, *lb) + 0.05);
}

std::string legible_on(std::string_view colour, std::string_view bg, double min_ratio) {
  int fg_rgb[3], bg_rgb[3];
  if (!parse_hex(colour, fg_rgb) || !parse_hex(bg, bg_rgb)) return std::string(colour);
  if (contrast_ratio(colour, bg) >= min_ratio) return std::string(colour);
  const bool darker = luminance_of(fg_rgb) <= luminance_of(bg_rgb);
  const Hsl fg = to_hsl(fg_rgb), back = to_hsl(bg_rgb);
  // Its own side first: the text keeps its hue and only gets darker or lighter.
  if (contrast_ratio(darker ? "#000000" : "#FFFFFF", bg) >= min_ratio) {
    if (auto hex = walk_shades(fg, fg.l, darker, bg, min_ratio)) return *hex;
  }
  // The other side: a grey text takes the background's hue, so white on gold
  // becomes a deep amber rather than a flat grey, and it stands well clear.
  const Hsl hue = fg.s < 0.1 ? back : fg;
  const char* pole = darker ? "#FFFFFF" : "#000000";
  const double target = contrast_ratio(pole, bg) >= 7.0 ? std::max(min_ratio, 7.0) : min_ratio;
  if (auto hex = walk_shades(hue, back.l, !darker, bg, target)) return *hex;
  return contrast_ratio("#000000", bg) >= contrast_ratio("#FFFFFF", bg) ? "#000000" : "#FFFFFF";
}

std::string backdrop_for(std::string_view bg, std::string_view text, double min_ratio) {
  int bg_rgb[3], fg_rgb[3];
  if (!parse_hex(bg, bg_rgb) || !parse_hex(text, fg_rgb)) return std::string(bg);
  if (contrast_ratio(bg, text) >= min_ratio) return std::string(bg);
  const bool darker = luminance_of(fg_rgb) > luminance_of(bg_rgb);
  const Hsl back = to_hsl(bg_rgb);
  if (auto hex = walk_shades(back, back.l, darker, text, min_ratio)) return *hex;
  return darker ? "#000000" : "#FFFFFF";
}

UiColours ui_colours() {
  UiColours c;
  c.selection = backdrop_for(C_ACCENT, "#FFFFFF");
  c.selection_text = legible_on("#FFFFFF", c.selection);
  c.heading = legible_on_all(C_GOLD, {C_PANEL2, C_BG, C_PANEL, C_CARD}, 4.5);
  c.muted = legible_on_all(C_TEXT3, {C_PANEL, C_BG, C_PANEL2, C_CARD}, 4.5);
  c.placeholder = legible_on(C_TEXT3, C_CARD);
  c.disabled = legible_on_all(C_TEXT3, {C_BG, C_PANEL2, C_CARD}, 3.0);
  c.link = legible_on(C_ACCENT, C_CARD);
  return c;
}

std::string_view theme_display_name(std::string_view theme) { return theme == "dark" ? "深色模式" : "亮色模式"; }

std::string get_theme() { return g_theme; }

void apply_theme(const std::string& name) {
  (void)g_filled;
  g_theme = (name == "light") ? "light" : "dark";
  const auto& theme = g_theme == "light" ? LIGHT_THEME : DARK_THEME;
  auto s = slots();
  for (size_t i = 0; i < PALETTE_SIZE; ++i) *s[i] = theme[i];
}

std::string load_theme_pref() {
  Json j = read_settings();
  auto it = j.find("theme");
  if (it == j.end() || !it->is_string()) return "light";
  return it->get<std::string>();
}

void save_theme_pref(const std::string& name) { (void)write_setting("theme", name); }

std::string lighten(std::string_view colour) { return shift(colour, 25); }
std::string darken(std::string_view colour) { return shift(colour, -30); }

}  // namespace lzk
