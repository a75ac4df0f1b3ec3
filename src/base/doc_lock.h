// Advisory locks of single documents: a JSON document of the program or a
// server file edited in place is changed by one writer at a time, so two
// programs that load, change and save it one after the other both keep their
// change.
#pragma once

#include <filesystem>
#include <string>

namespace lzk {

inline constexpr const char* FILE_BUSY_MSG = "另一个程序正在修改此文件，请稍后再试";
// How long a writer waits for another one to finish with the document.
inline constexpr int DOC_LOCK_WAIT_MS = 10000;

// Where the lock of `doc` lives: a file in the program's base folder
// ("locks/<name>-<hash of the full path>.lock"), never inside a server tree.
// When the base folder has no room for it, a hidden lock file beside the
// document is used.
std::filesystem::path lock_file_for(const std::filesystem::path& doc);

// The lock of one document, held from acquire() until release() or the end
// of the object. Locks are counted per thread: a thread that already holds
// the document's lock (an outer load-change-save) gets it again at once.
// Another thread of the same process waits as another program does.
class DocumentLock {
 public:
  DocumentLock() = default;
  ~DocumentLock();
  DocumentLock(DocumentLock&& o) noexcept : key_(std::move(o.key_)) { o.key_.clear(); }
  DocumentLock& operator=(DocumentLock&& o) noexcept;
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  // Waits up to `wait_ms`; false with FILE_BUSY_MSG (or why the lock file
  // could not be made) in `why`.
  bool acquire(const std::filesystem::path& doc, std::string& why, int wait_ms = DOC_LOCK_WAIT_MS);
  bool held() const { return !key_.empty(); }
  void release();

 private:
  std::string key_;  // the lock file's path while held
};

}  // namespace lzk
