// The colour palette of the current theme, and the hover arithmetic of buttons.
#pragma once

#include <array>
#include <string>
#include <optional>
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

// Relative luminance (WCAG 2) of a "#RRGGBB" colour; no value for any other form.
std::optional<double> relative_luminance(std::string_view colour);
// Contrast ratio (WCAG 2) of two "#RRGGBB" colours, 1 to 21; 1 when either is
// in another form.
double contrast_ratio(std::string_view a, std::string_view b);

// Text that reads on `bg` with at least `min_ratio`: `colour` itself when it
// does; otherwise the nearest shade of its hue toward its own side (darker
// when it is darker than bg); when that side cannot reach the ratio, a shade
// of the background's hue on the other side, far enough to read comfortably.
// Colours in another form come back unchanged.
std::string legible_on(std::string_view colour, std::string_view bg, double min_ratio = 4.5);
// A shade of `bg` (same hue) on which `text` reads with at least `min_ratio`,
// moving bg away from the text; bg itself when it already does.
std::string backdrop_for(std::string_view bg, std::string_view text, double min_ratio = 4.5);

// Colours the whole program draws with, worked out from the palette in effect.
struct UiColours {
  std::string selection;       // selected rows: a shade of C_ACCENT
  std::string selection_text;  // text on selected rows
  std::string heading;         // C_GOLD legible on table headings and group boxes
  std::string muted;           // C_TEXT3 legible on panels and the window
  std::string placeholder;     // hints inside fields (C_TEXT3 on C_CARD)
  std::string disabled;        // text of disabled controls
  std::string link;            // C_ACCENT legible on fields
};
UiColours ui_colours();

}  // namespace lzk
