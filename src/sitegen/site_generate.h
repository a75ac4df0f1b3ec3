// Writing the promotional site: the page and an images folder beside it
// with copies of the chosen pictures.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sitegen/site_form.h"
#include "sitegen/site_render.h"

namespace lzk {

// The page's file name offered for a game name: "<name>官网.html", or
// "传奇官网.html" for an empty name; characters that a file name cannot hold
// ("/\:*?"<>|" and control characters) become "_".
std::string default_page_name(std::string_view game_name);

// The copy's name in images/: `stem` followed by the source's extension,
// letter case kept ("banner" + "C:/x/Top.PNG" → "banner.PNG").
std::string picture_copy_name(std::string_view stem, const std::filesystem::path& source);

// The values the page is rendered with: every field of the form read as the
// window reads it (trimmed).
SiteValues site_values(const SiteForm& form);

struct SiteOutcome : Result {
  std::string page;                  // the page written
  SitePictures pictures;             // what was copied, relative to the page
  std::vector<std::string> missing;  // chosen pictures that no longer exist (not copied)
};

// Creates images/ beside `page` (an existing folder is fine), copies each
// chosen picture that still exists into it (keeping its file times; a
// screenshot or equipment picture that is gone keeps its number unused),
// renders the page and writes it as UTF-8. A failure at any step is an error
// whose message begins "生成网页时出错：" and a line break; pictures copied
// before it stay. On success the message is the text of the box that reports it.
SiteOutcome generate_site(const SiteForm& form, const std::filesystem::path& page);

}  // namespace lzk
