/*
 * Lets one writer at a time change a document, using a lock on a separate lock file and a table of
 * the locks this process holds. acquire() turns the document's path into a lock path, looks it up
 * in the table, then tries the file, and polls until its deadline. release() counts the hold down
 * and drops the table entry at zero. A DocumentLock object itself keeps only the table key.
 */
#include "base/doc_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "base/app_dir.h"
#include "base/platform.h"
#include "base/text_io.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

// One lock file held by this process. The open file carries the lock, and count is the number of
// DocumentLock objects sharing it.
struct Held {
  platform::File file;
  std::thread::id owner;
  int count = 0;
};

std::mutex g_mu;                      // guards g_held
std::map<std::string, Held> g_held;  // lock file path → this process's hold

// Programs meet at the same lock file through this number, so a changed constant or step would
// send old and new programs to different files.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

fs::path absolute_of(const fs::path& doc) {
  // Links and dots are resolved so that two spellings of one document share a lock; the document
  // need not exist yet. After an error only the path's text is tidied.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(doc, ec), ec);
  if (ec || p.empty()) p = fs::absolute(doc, ec).lexically_normal();
  return p;
}

// Opens (creating) the lock file; not valid, with `err`, when it cannot be.
platform::File open_lock_file(const fs::path& lock, int& err) {
  platform::File f = platform::File::open_lock(lock, err);
  // ENOENT is taken as a missing folder. A failure to create it is not checked, because the second
  // open reports it.
  if (!f.valid() && err == ENOENT) {
    std::error_code ec;
    fs::create_directories(lock.parent_path(), ec);
    f = platform::File::open_lock(lock, err);
  }
  return f;
}

}  // namespace

fs::path lock_file_for(const fs::path& doc) {
  const fs::path full = absolute_of(doc);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(platform::path_to_utf8(full))));
  std::string name = platform::path_to_utf8(full.filename());
  if (name.size() > 60) name.resize(60);  // a file name stays short; the hash tells documents apart
  const fs::path base = platform::path_from_utf8(base_dir());
  if (!base.empty()) return base / "locks" / platform::path_from_utf8(name + "-" + hex + ".lock");
  return full.parent_path() / platform::path_from_utf8("." + platform::path_to_utf8(full.filename()) + ".lock");
}

DocumentLock::~DocumentLock() { release(); }

DocumentLock& DocumentLock::operator=(DocumentLock&& o) noexcept {
  if (this != &o) {
    release();
    key_ = std::move(o.key_);
    o.key_.clear();
  }
  return *this;
}

void DocumentLock::release() {
  if (key_.empty()) return;
  std::lock_guard<std::mutex> g(g_mu);
  auto it = g_held.find(key_);
  // A lock taken twice by one thread counts 2, 1, 0, and only the last step closes the file.
  if (it != g_held.end() && --it->second.count == 0) {
    g_held.erase(it);  // closing the lock file drops the lock
  }
  key_.clear();
}

bool DocumentLock::acquire(const fs::path& doc, std::string& why, int wait_ms) {
  release();
  fs::path lock = lock_file_for(doc);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool tried_beside = false;
  for (;;) {
    {
      // Look-up, try and insert happen under one hold of the mutex, so two threads cannot both
      // find the table without an entry. It is let go before the sleep, or the holder could not
      // release.
      std::lock_guard<std::mutex> g(g_mu);
      auto it = g_held.find(platform::path_to_utf8(lock));
      if (it != g_held.end() && it->second.owner == std::this_thread::get_id()) {
        ++it->second.count;
        key_ = platform::path_to_utf8(lock);
        return true;
      }
      if (it == g_held.end()) {
        int err = 0;
        platform::File f = open_lock_file(lock, err);
        if (!f.valid()) {
          if (!tried_beside) {
            // No room in the base folder: the lock beside the document.
            tried_beside = true;
            const fs::path full = absolute_of(doc);
            lock = full.parent_path() / platform::path_from_utf8("." + platform::path_to_utf8(full.filename()) + ".lock");
            continue;
          }
          why = "无法创建锁文件 " + platform::path_to_utf8(lock) + "：" + describe_errno(err);
          return false;
        }
        err = f.try_lock();
        if (err == 0) {
          g_held[platform::path_to_utf8(lock)] = Held{std::move(f), std::this_thread::get_id(), 1};
          key_ = platform::path_to_utf8(lock);
          return true;
        }
        (void)f.close();
        // EWOULDBLOCK means someone else holds the lock, which is worth waiting for; other errors
        // end the wait at once.
        if (err != EWOULDBLOCK) {
          why = "无法锁定文件 " + platform::path_to_utf8(doc) + "：" + describe_errno(err);
          return false;
        }
      }
    }
    // Checked after the try, so a wait_ms of 0 still makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = FILE_BUSY_MSG;
  return false;
}

}  // namespace lzk
