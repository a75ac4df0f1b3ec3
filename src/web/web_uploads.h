// The operators' upload folders (web_uploads/<operator> under the base
// folder) and their file lists with drop counts, which every page view asks
// for and are therefore kept for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"

namespace lzk {

class UploadFolders {
 public:
  // `max_age`: how long a folder's list may be reused while the folder's own
  // time is unchanged, in seconds (read at each use).
  UploadFolders(std::filesystem::path base, const std::atomic<double>* max_age);

  // The operator's folder (created when missing).
  std::filesystem::path folder(const std::string& op) const;
  // [{"name", "drops", "size"}, …] of the folder's regular files by name.
  Json list_files(const std::string& op);
  // `j` with "files" set to the operator's list.
  Json with_files(Json j, const std::string& op);
  // {"ok":true,"files":[…]} as the reply's text: the list's text is made
  // once per listing, not once per request (the page asks with every view).
  std::string ok_with_files_text(const std::string& op);
  // Every write to an upload folder drops the kept lists: the folder's time
  // may not move between two writes in the same clock tick.
  void forget_listings();

 private:
  struct FileCount {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t drops = 0;
  };
  // The last file list of each folder, kept while the folder's own time is
  // unchanged (every write here replaces or removes a file by name) and for
  // at most max_age (a file changed in place by another program).
  struct Listing {
    int64_t dir_mtime_ns = 0;
    std::chrono::steady_clock::time_point made;
    bool refreshing = false;
    std::shared_ptr<const Json> files;
    std::shared_ptr<const std::string> text;  // files as the replies write it
  };
  struct Snapshot {
    std::shared_ptr<const Json> files;
    std::shared_ptr<const std::string> text;
  };
  Snapshot snapshot(const std::string& op);

  double max_age() const { return max_age_ ? max_age_->load() : 1.0; }
  int64_t drop_count(const std::filesystem::path& p, uint64_t size, int64_t mtime);
  Json read_listing(const std::filesystem::path& dir);

  std::filesystem::path base_;
  const std::atomic<double>* max_age_;
  std::mutex counts_mu_;
  std::map<std::string, FileCount> counts_;
  std::mutex listings_mu_;
  std::map<std::string, Listing> listings_;
  uint64_t listing_gen_ = 0;  // moves with every write to an upload folder
};

}  // namespace lzk
