// The promotional page: one HTML document with its style sheet and a small
// script, built from the template, the fields, the copied pictures and the
// background.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sitegen/site_form.h"

namespace lzk {

// Where the copied pictures are, relative to the page ("images/logo.png");
// "" or an empty list when none was copied.
struct SitePictures {
  std::string banner, logo, bg_wallpaper;
  std::vector<std::string> screenshots, equips;
};

using SiteValues = std::map<std::string, std::string, std::less<>>;

// Field values go into the page as they are: operators may write markup in
// them. Picture paths are percent-encoded, so a file name cannot break out
// of an attribute or a style. A blank download or recharge link leaves its
// button out. An unknown background key, and `custom` without a wallpaper,
// give the classic background; a wallpaper wins over any background.
std::string render_professional_html(std::string_view template_key, const SiteTemplate& tpl,
                                     const SiteValues& fields, const SitePictures& pictures,
                                     std::string_view background_key);

// A relative path as it may stand in an attribute or a CSS url(): every byte
// but ASCII letters, digits and "-._~/" percent-encoded.
std::string url_path_attr(std::string_view path);

// The icons of the features and the names of the equipment pictures, used in turn.
extern const std::array<std::string_view, 8> FEATURE_ICONS;
extern const std::array<std::string_view, 16> EQUIP_NAMES;

}  // namespace lzk
