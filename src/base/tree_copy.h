// Copies of whole folders (or single files) into a new place, checked byte for
// byte afterwards, for backups that must really hold what they claim.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace lzk {

struct TreeCopy {
  bool ok = false;
  std::string error;    // Chinese reason when !ok, naming the path
  uint64_t files = 0;   // regular files copied (or compared)
  uint64_t bytes = 0;   // their total size
  uint64_t links = 0;   // symbolic links inside the tree, copied as links
};

// Copies `from` (a folder or a regular file; when `from` itself is a link,
// what it points to) to `to`, which must not exist yet. Folders are created,
// files copied with their modification times (copy_keep_mtime), symbolic
// links inside the tree made again as links and never followed, so a link to
// a parent folder cannot make the copy endless. Other kinds of
// entry (devices, sockets, pipes) and a `to` inside `from` are refused. Stops
// at the first failure; what was copied before it stays.
TreeCopy copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Checks that `to` holds a copy of everything in `from`: every folder, every
// link with the same target, every regular file with the same size and bytes.
// Extra entries in `to` do not count.
TreeCopy compare_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// True when both files exist and hold the same bytes; `why` says otherwise.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, std::string& why);

// True when `inner` is `outer` or lies inside it, comparing the paths as the
// file system resolves them (links followed where they exist).
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace lzk
