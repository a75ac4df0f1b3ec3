/*
 * Lists an operator's upload folder as JSON with a drop count per file, through two caches. A
 * request reaches snapshot, which returns the kept listing or has read_listing scan the folder;
 * drop_count then parses only files whose size or time differs from the cached count. Each cache
 * has its own mutex, and neither is held while the disk is read. Code that writes to a folder must
 * call forget_listings afterwards, or readers may get the old list.
 */
#include "web/web_uploads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "base/platform.h"
#include "core/drop_file.h"
#include "web/web_helpers.h"

namespace fs = std::filesystem;

namespace lzk {

UploadFolders::UploadFolders(fs::path base, const std::atomic<double>* max_age)
    : base_(std::move(base)), max_age_(max_age) {}

fs::path UploadFolders::folder(const std::string& op) const {
  fs::path dir = base_ / "web_uploads" / op;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

int64_t UploadFolders::drop_count(const fs::path& p, uint64_t size, int64_t mtime) {
  const std::string key = platform::path_to_utf8(p);
  {
    std::lock_guard<std::mutex> lock(counts_mu_);
    auto it = counts_.find(key);
    if (it != counts_.end() && it->second.size == size && it->second.mtime_ns == mtime) return it->second.drops;
  }
  int64_t n = 0;
  try {
    DropFile f(key);
    f.load();
    n = static_cast<int64_t>(f.count_drops());
  } catch (const std::exception&) {
    // A file that fails to load counts as 0, and that is cached too, so it is not parsed again
    // until its size or time changes.
    n = 0;
  }
  std::lock_guard<std::mutex> lock(counts_mu_);
  if (counts_.size() > 200000) counts_.clear();
  counts_[key] = {size, mtime, n};
  return n;
}

void UploadFolders::forget_listings() {
  std::lock_guard<std::mutex> lock(listings_mu_);
  listings_.clear();
  // Clearing alone would miss a scan under way, which could store its old result afterwards; the
  // new number makes snapshot discard it.
  ++listing_gen_;
}

UploadFolders::Snapshot UploadFolders::snapshot(const std::string& op) {
  fs::path dir = folder(op);
  struct stat dst {};
  // Taken before the scan: if the folder changes during it, the listing is kept under the older
  // time and the next request reads again. When stat fails, the cache is neither read nor filled.
  const bool dir_ok = ::stat(dir.c_str(), &dst) == 0;
  const int64_t dir_mtime = static_cast<int64_t>(dst.st_mtim.tv_sec) * 1000000000 + dst.st_mtim.tv_nsec;
  const auto now = std::chrono::steady_clock::now();
  uint64_t gen = 0;
  if (dir_ok) {
    std::lock_guard<std::mutex> lock(listings_mu_);
    gen = listing_gen_;
    auto it = listings_.find(platform::path_to_utf8(dir));
    if (it != listings_.end() && it->second.dir_mtime_ns == dir_mtime) {
      Listing& l = it->second;
      // One request reads the folder again; the others meanwhile get the
      // list that is at most max_age old.
      const double age = std::chrono::duration<double>(now - l.made).count();
      if (age < max_age() || l.refreshing) return {l.files, l.text};
      l.refreshing = true;
    }
  }
  Snapshot made;
  try {
    auto files = std::make_shared<const Json>(read_listing(dir));
    made = {files, std::make_shared<const std::string>(dump(*files))};
  } catch (...) {
    std::lock_guard<std::mutex> lock(listings_mu_);
    // The refreshing mark goes with the entry; left set, it would keep the old list in use while
    // the folder's time stays the same.
    listings_.erase(platform::path_to_utf8(dir));
    throw;
  }
  if (dir_ok) {
    std::lock_guard<std::mutex> lock(listings_mu_);
    // A write since this read began makes the list not worth keeping.
    if (gen == listing_gen_) listings_[platform::path_to_utf8(dir)] = {dir_mtime, now, false, made.files, made.text};
  }
  return made;
}

Json UploadFolders::list_files(const std::string& op) { return *snapshot(op).files; }

std::string UploadFolders::ok_with_files_text(const std::string& op) {
  const Snapshot snap = snapshot(op);
  std::string out;
  // The prefix is 19 characters and the closing brace one, hence 20.
  out.reserve(snap.text->size() + 20);
  out += R"({"ok":true,"files":)";
  out += *snap.text;
  out += '}';
  return out;
}

Json UploadFolders::read_listing(const fs::path& dir) {
  // One directory handle and one stat per entry, relative to it: the file
  // list is asked for with every page view.
  struct Entry {
    std::string name;
    uint64_t size;
    int64_t mtime_ns;
  };
  std::vector<Entry> entries;
  if (DIR* d = ::opendir(dir.c_str())) {
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.' || e->d_name[0] == '\0') continue;
      // Some file systems report no type, so DT_UNKNOWN passes here and fstatat decides;
      // AT_SYMLINK_NOFOLLOW keeps symbolic links out.
      if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      entries.push_back({e->d_name, static_cast<uint64_t>(st.st_size),
                         static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(d);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  Json files = Json::array();
  for (const auto& en : entries) {
    Json e = Json::object();
    e["name"] = en.name;
    e["drops"] = drop_count(dir / en.name, en.size, en.mtime_ns);
    e["size"] = en.size;
    files.push_back(std::move(e));
  }
  return files;
}

Json UploadFolders::with_files(Json j, const std::string& op) {
  j["files"] = list_files(op);
  return j;
}

}  // namespace lzk
