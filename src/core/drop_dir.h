// Which files of a MonItems folder are drop files, and loading them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop_file.h"

namespace lzk {

struct DirListing {
  bool ok = false;
  std::string msg;                 // Chinese reason when !ok
  std::vector<std::string> paths;  // regular .txt/.db/.ini files, name order
};

// The drop files of a folder: regular files whose lower-cased name ends with
// ".txt", ".db" or ".ini", in ascending name order.
DirListing list_drop_files(const std::string& dir);

bool is_drop_file_name(std::string_view name);

struct LoadFailure {
  std::string path;
  std::string error;
};

// Loads the paths in order; files that fail are reported, not loaded.
// `on_file` is called after each attempt with (done, total) for progress.
std::vector<DropFile> load_drop_files(const std::vector<std::string>& paths, std::vector<LoadFailure>& failures,
                                      const std::function<void(size_t, size_t)>& on_file = {});

// Streams a folder's files through `use` in path order without holding them
// all: files are read and parsed in batches on two threads, then handed over
// one by one on the calling thread. `failed` gets the files that could not be
// read, in order with the others.
void for_each_drop_file(const std::vector<std::string>& paths, const std::function<void(DropFile&)>& use,
                        const std::function<void(const LoadFailure&)>& failed);

// Loads each file and hands it to `work` on one of two threads, in no fixed
// order; for work that touches only its own file (scaling and saving). `work`
// returns false to stop: files not yet started are then left alone. Returns
// the failures to read, in path order.
// `work` also gets the file's index in `paths`. The file is loaded, worked
// on and freed on the same thread.
std::vector<LoadFailure> parallel_for_each_drop_file(const std::vector<std::string>& paths,
                                                     const std::function<bool(size_t, DropFile&)>& work);

}  // namespace lzk
