// What the promotional site is made of: the colour templates, the page
// backgrounds, the twelve form fields with their presets and the pictures.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace lzk {

struct SiteTemplate {
  std::string_view key;
  std::string_view name;
  std::string_view desc;
  std::string_view primary;
  std::string_view secondary;
  std::string_view bg;
};
extern const std::array<SiteTemplate, 3> TEMPLATES;
// The template of that key, or null.
const SiteTemplate* find_site_template(std::string_view key);

struct SiteBackground {
  std::string_view key;
  std::string_view label;
  std::string_view css;  // the page's background-image
};
extern const std::array<SiteBackground, 5> BACKGROUNDS;
const SiteBackground* find_site_background(std::string_view key);

// "#D4AF37" as "212,175,55" for rgba(); "" for any other form.
std::string rgb_triplet(std::string_view hex);

struct SiteField {
  std::string_view key;
  std::string_view label;
  int lines;  // 0: one line; otherwise the text area's height
};
extern const std::array<SiteField, 12> SITE_FIELDS;

// The labels of deploy.json's site_links that give the preset links, and the
// path each preset adds to an address that is only a host.
inline constexpr std::string_view DOWNLOAD_LINK_LABEL = "客户端下载";
inline constexpr std::string_view RECHARGE_LINK_LABEL = "充值入口";

// Link label → address, from the deployment's configuration.
using SiteLinks = std::map<std::string, std::string, std::less<>>;

// The preset link for `label`: the configured address, with `path` added when
// the address names only a host ("https://game.example.com" →
// "https://game.example.com/download.zip"); "" when nothing is configured.
std::string preset_link(const SiteLinks& links, std::string_view label, std::string_view path);

// Everything the window (or a configuration file) chooses.
struct SiteForm {
  std::string template_key = "gold";
  std::string background = "classic";
  std::map<std::string, std::string, std::less<>> fields;  // by SITE_FIELDS key
  std::string wallpaper, banner, logo;                      // picture paths, "" when not chosen
  std::vector<std::string> screenshots, equipment;
};

// The form as the window opens: the first template, the classic background,
// the presets of every field (the support contact and the links from the
// deployment), no pictures.
SiteForm default_site_form(std::string_view dev_qq, const SiteLinks& links);

// A field's value as the page takes it: trimmed at both ends.
std::string read_site_field(std::string_view text);

// A configuration file's form: one key per field of the window, in snake_case
// (template, background, wallpaper, banner, logo, screenshots, equipment and
// the twelve field keys); a missing key keeps the default. Picture paths that
// are relative are taken from `base` (the file's folder). Returns "" or the
// Chinese reason the document was refused.
std::string site_form_from_json(const Json& doc, const std::filesystem::path& base, SiteForm& form);

}  // namespace lzk
