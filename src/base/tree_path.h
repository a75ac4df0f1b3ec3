// Paths inside a server tree on Linux, and names that come from outside.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lzk {

struct TreePath {
  bool ok = false;              // false: the path was refused, `msg` says why
  std::string msg;              // Chinese reason when refused
  std::filesystem::path path;   // root / the components as found on disk / the rest as given
  bool exists = false;          // every component was found
  size_t found = 0;             // how many leading components exist on disk
};

// Finds `relative` (written with "\" or "/" separators, as server files and
// configuration write them) under `root` when the letter case differs per
// component: real trees mix "MapQuest_Def" and "MapQuest_def". A name that
// matches exactly wins; otherwise ASCII letters are compared without case and
// every other byte exactly (so Chinese names match only as written). When
// several names differ only in case, the first in byte order is taken, except
// that of several folders the first under which more of the path exists wins;
// a component with more after it only matches folders. The first component that
// does not exist and all after it are kept as given, so the caller can create them.
// "." and empty components are skipped; ".." and a drive ("D:") are refused,
// and so is a result that symbolic links carry outside the root.
TreePath resolve_in_tree(const std::filesystem::path& root, std::string_view relative);

// "" when `name` can be used as one path component as it is (not empty, no
// separator, not "." or "..", no ":", no control characters, not a Windows
// device name such as CON or com1.txt, no trailing dot or space, at most 255
// bytes, valid UTF-8); otherwise the Chinese reason.
std::string unsafe_component_reason(std::string_view name);
inline bool is_safe_component(std::string_view name) { return unsafe_component_reason(name).empty(); }

}  // namespace lzk
