// The colour palette of the current theme, and the hover arithmetic of buttons.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace lzk {

inline constexpr size_t PALETTE_SIZE = 23;
// Names of the palette colours, in palette order.
extern const std::array<const char*, PALETTE_SIZE> PALETTE_NAMES;
extern const std::array<const char*, PALETTE_SIZE> DARK_THEME;
extern const std::array<const char*, PALETTE_SIZE> LIGHT_THEME;
std::string_view theme_display_name(std::string_view theme);  // THEME_NAMES

// The palette in effect; windows read it when they build their widgets.
extern std::string C_BG, C_PANEL, C_PANEL2, C_CARD, C_BORDER, C_ACCENT, C_ACCENT_H, C_GOLD, C_SUCCESS, C_SUCCESS_H,
    C_DANGER, C_DANGER_H, C_INFO, C_INFO_H, C_PURPLE, C_PURPLE_H, C_PINK, C_PINK_H, C_CYAN, C_CYAN_H, C_TEXT, C_TEXT2,
    C_TEXT3;
inline constexpr const char* C_TEAL = "#0D9488";
inline constexpr const char* C_TEAL_H = "#0F766E";

std::string get_theme();
// "dark" or "light"; any other name is taken as "dark".
void apply_theme(const std::string& name);
// The saved theme; "light" when absent or on any error.
std::string load_theme_pref();
void save_theme_pref(const std::string& name);

// Hover and press colours: each channel +25 (at most 255) or −30 (at least 0),
// written "#RRGGBB" upper-case; any other colour form comes back unchanged.
std::string lighten(std::string_view colour);
std::string darken(std::string_view colour);

}  // namespace lzk
