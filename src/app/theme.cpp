/*
 * Keeps the colours in effect as global strings that are overwritten in place when a theme is
 * applied. The names, both theme tables and the slot list are parallel arrays, so an index must
 * mean the same colour in all of them. Loading or saving the preference does not touch the
 * colours; only apply_theme does, after the light theme has been filled in at start.
 */
#include "app/theme.h"

#include <cstdio>

#include "app/settings.h"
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

// Binds each palette index to its global; a colour added or moved here needs the same change in
// PALETTE_NAMES and both theme tables.
std::array<std::string*, PALETTE_SIZE> slots() {
  return {&C_BG,     &C_PANEL,   &C_PANEL2,   &C_CARD,   &C_BORDER, &C_ACCENT,   &C_ACCENT_H, &C_GOLD,
          &C_SUCCESS, &C_SUCCESS_H, &C_DANGER, &C_DANGER_H, &C_INFO, &C_INFO_H, &C_PURPLE,  &C_PURPLE_H,
          &C_PINK,   &C_PINK_H,  &C_CYAN,     &C_CYAN_H, &C_TEXT,   &C_TEXT2,    &C_TEXT3};
}

// The palette starts filled with the light theme.
const bool g_filled = [] {
  // The strings are already constructed here, because objects in one source file are initialised
  // in order of definition.
  auto s = slots();
  for (size_t i = 0; i < PALETTE_SIZE; ++i) *s[i] = LIGHT_THEME[i];
  return true;
}();

bool parse_hex(std::string_view c, int rgb[3]) {
  if (c.size() != 7 || c[0] != '#') return false;
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    for (int j = 0; j < 2; ++j) {
      // Channel k takes characters 1 + 2k and 2 + 2k: "3B" gives 3 * 16 + 11 = 59.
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
  // Clamping keeps each channel to two hex digits, so the text and its terminator fit the 8 bytes.
  // Lightening "#3B82F6" gives 84, 155 and 271, the last held at 255: "#549BFF".
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  std::snprintf(out, sizeof out, "#%02X%02X%02X", clamp(rgb[0] + delta), clamp(rgb[1] + delta), clamp(rgb[2] + delta));
  return out;
}

}  // namespace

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
  // Any saved string is returned as it is; apply_theme settles unknown names.
  return it->get<std::string>();
}

void save_theme_pref(const std::string& name) { (void)write_setting("theme", name); }

std::string lighten(std::string_view colour) { return shift(colour, 25); }
std::string darken(std::string_view colour) { return shift(colour, -30); }

}  // namespace lzk
