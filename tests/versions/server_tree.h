// A writable copy of the real server installation in the shared data: its
// small files at their paths, and a MonItems folder rebuilt from the tree
// listing with one drop line per file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace lzk::test {

inline std::filesystem::path real_tree() {
  return std::filesystem::path(LZK_REALDATA) / "server_layout" / "mrzhqiang__randall-gee";
}

inline bool have_real_tree() { return std::filesystem::is_directory(real_tree()); }

// Copies the tree into `to` (created). With `monitems` the drop files of the
// listing are created too; returns how many entries directly in MonItems end
// in ".txt" (what an import counts), from the listing.
inline int copy_real_tree(const std::filesystem::path& to, bool monitems = true) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(real_tree(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The shared files are read-only; the copies are ours to change.
  fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
  for (auto& e : fs::recursive_directory_iterator(to)) {
    fs::permissions(e.path(), e.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
  }
  if (!monitems) return 0;
  const std::string prefix = "Mir200/Envir/MonItems/";
  std::ifstream list(real_tree() / "_tree.txt");
  std::set<std::string> direct;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) != 0) continue;
    const fs::path file = to / line;
    fs::create_directories(file.parent_path());
    write_bytes(file.string(), "1/100 \xBD\xF0\xB1\xD2\r\n");  // 金币 in GBK
    std::string first = line.substr(prefix.size());
    first = first.substr(0, first.find('/'));
    std::string low = first;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low.size() >= 4 && low.compare(low.size() - 4, 4, ".txt") == 0) direct.insert(first);
  }
  return static_cast<int>(direct.size());
}

#define LZK_NEED_REAL_TREE() \
  if (!::lzk::test::have_real_tree()) GTEST_SKIP() << "the shared real server tree is not beside the checkout"

}  // namespace lzk::test
