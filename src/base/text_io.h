// Reading server text files of unknown Chinese encoding, writing GBK, JSON and
// whole-file atomic writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lzk {

// Raised by the file helpers; what() is a Chinese message for the operator.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a file holding NUL bytes is to the text readers.
inline constexpr const char* NOT_TEXT_FILE = "不是文本文件（含 NUL 字节）";

// Largest file the text readers accept.
inline constexpr std::uintmax_t MAX_TEXT_FILE = 64ull * 1024 * 1024;

// The whole file's bytes. Throws FileError.
std::string read_bytes(const std::filesystem::path& path, std::uintmax_t limit = MAX_TEXT_FILE);

struct DecodedText {
  std::string text;   // UTF-8, line breaks normalised to LF
  std::string codec;  // "gbk", "utf-8", "gb18030", "latin-1" or "gbk(容错)" (decode_user_text: also "utf-16le", "utf-16be")
  bool bom = false;   // began with a byte-order mark (not part of text)
};

// Tries GBK, UTF-8, GB18030 and Latin-1 in that order; the first that decodes
// the whole file wins. A UTF-8 byte-order mark is dropped. Throws FileError
// when the file cannot be read at all.
DecodedText read_text(const std::filesystem::path& path);
// The text of a file an operator hands over (an item list, an NPC script):
// UTF-16 that starts with its byte-order mark is read as UTF-16 (codec
// "utf-16le" or "utf-16be", bom true); other bytes as decode_text. Bytes
// holding NUL otherwise are no text: FileError("不是文本文件…"). Line breaks
// are normalised to LF unless `normalize` is false.
DecodedText decode_user_text(std::string_view bytes, bool normalize = true);
// read_bytes (regular files only) and decode_user_text.
DecodedText read_user_text(const std::filesystem::path& path);
// The same decision on bytes already in memory. Without `normalize` CR and
// CRLF stay in the text (the drop-file splitter handles them itself).
DecodedText decode_text(std::string_view bytes, bool normalize = true);

// What a read saw of the file itself.
struct FileInfo {
  bool symlink = false;    // the path is a symbolic link
  unsigned mode = 0;       // permission bits
  unsigned long nlink = 0; // number of names of the file
  uint64_t size = 0;       // bytes at the time of the read
  int64_t mtime_ns = 0;    // modification time, nanoseconds since the epoch
  bool binary = false;     // the bytes hold a NUL: not a text file
};

// Reads into buf, reusing its storage. Throws FileError.
void read_bytes_into(const std::filesystem::path& path, std::string& buf, std::uintmax_t limit = MAX_TEXT_FILE,
                     FileInfo* info = nullptr);
// The same for a path relative to an open folder (AT_FDCWD: the working folder).
void read_bytes_at(int dir_fd, const char* path, std::string& buf, std::uintmax_t limit = MAX_TEXT_FILE,
                   FileInfo* info = nullptr);

// Storage for reading many files one after another: kept from file to file,
// never filled with zeros first.
class ReadBuffer {
 public:
  char* data() { return data_.get(); }
  size_t capacity() const { return cap_; }
  // Room for at least n bytes, keeping the first `keep`.
  void reserve(size_t n, size_t keep);
  // Gives back storage above `cap` bytes (after an unusually large file).
  void shrink_to(size_t cap);

 private:
  std::unique_ptr<char[]> data_;
  size_t cap_ = 0;
};
// Reads a whole file relative to an open folder, following symbolic links,
// without asking for its size first: one read for a file smaller than the
// buffer (a regular file's read returns less than asked only at its end).
// For summing up folders of small files. The view is valid until the next
// use of `buf`. Throws FileError, with the same texts as read_bytes_at.
std::string_view read_file_at(int dir_fd, const char* path, ReadBuffer& buf, std::uintmax_t limit = MAX_TEXT_FILE);

// decode_text without copies: the text is a view into `bytes` or `scratch`,
// line breaks as they were.
struct DecodedView {
  std::string_view text;
  std::string codec;
  bool bom = false;
};
DecodedView decode_text_view(std::string_view bytes, std::string& scratch);

// Replaces the file's content in one step: the bytes go to a temporary file
// beside it that is then renamed over the target, so a crash or a full disk
// leaves the old content in place. A symbolic link is followed: its target is
// replaced. Mode, owner and group are taken from the file at the moment of
// writing and kept (the owner only where this process may set it); a file
// without write permission is a write failure, not something to override.
// A file that already holds exactly these bytes is left alone: false is
// returned and nothing is written. Throws FileError.
// With `mode` the file gets that mode whatever it had (the temporary file
// never has another one): for documents holding secrets.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes, int mode = -1);

// Whether the file at `path` (links followed) holds exactly `bytes`.
bool file_holds(const std::filesystem::path& path, std::string_view bytes);

// What a save with backup did about the backup.
struct BackupOutcome {
  bool ok = false;
  std::string path;   // "<file>.bak"
  std::string error;  // Chinese reason when !ok
  bool written = true; // false: the file already held the new bytes, so neither it nor its .bak was touched
};
// Keeps the file's current bytes as "<path>.bak" and then replaces the file
// with `bytes` (write_file_atomic). The backup is a new file renamed over any
// older one: an existing .bak is never opened for writing (it may be a hard
// link or a symbolic link to the original). A failed backup does not stop
// the save; the outcome says so. A file that already holds `bytes` is not
// written and its .bak not touched (written == false). Throws FileError when
// the file itself could not be written (it is then unchanged).
BackupOutcome replace_with_backup(const std::filesystem::path& path, std::string_view bytes);
// Copies the file to "<path>.bak" with its modification time, as a new file
// renamed over any older backup.
BackupOutcome make_backup(const std::filesystem::path& path);

// GBK text with CRLF line ends, unencodable characters as "?". False when
// the file already held those bytes (nothing written). Throws FileError.
bool write_gbk(const std::filesystem::path& path, std::string_view text);

// Copies a file with its modification time to a new name (which must not
// exist yet). Throws FileError.
void copy_keep_mtime(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts a copy of `from` (bytes, modification time, mode) in place of `to` in
// one step: the copy is made under a temporary name beside `to` and renamed
// over it, so a failed copy never leaves `to` half written. A symbolic link
// at `to` is followed. Throws FileError.
void replace_with_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// Copying in two steps, for a set of files that must not overwrite one
// another's sources: copy_beside makes a copy of `from` (bytes, modification
// time, mode) under a temporary name beside `to` that remove_save_leftovers
// recognises; install_copy then renames it over `to`. Throw FileError; a
// failed install_copy removes the temporary file.
std::filesystem::path copy_beside(const std::filesystem::path& from, const std::filesystem::path& to);
void install_copy(const std::filesystem::path& tmp, const std::filesystem::path& to);

// Size and modification time of a file now (following links); no value when
// it cannot be looked at.
std::optional<FileInfo> stat_file(const std::filesystem::path& path);

// Removes temporary files that an interrupted save left in `dir` (ours only,
// recognised by their names). Call it only while holding the folder's lock.
// Returns how many were removed.
size_t remove_save_leftovers(const std::filesystem::path& dir);

// Removes the temporary files that interrupted writes of this one file left
// beside it (its own and its .bak's), when the process that made them is
// gone. For writers holding the file's DocumentLock. Returns how many.
size_t remove_leftovers_of(const std::filesystem::path& file);

// An advisory lock on a folder (flock on the folder itself, so no lock file
// is left in it), held for a whole load-change-save.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FolderLock& operator=(FolderLock&& o) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Waits up to `wait_ms` for the lock. False with a Chinese reason in `why`
  // ("另一个程序正在修改此目录，请稍后再试" when another program holds it).
  bool acquire(const std::filesystem::path& dir, int wait_ms, std::string& why);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};
inline constexpr const char* FOLDER_BUSY_MSG = "另一个程序正在修改此目录，请稍后再试";

// A Chinese description of an OS error number, for messages.
std::string describe_errno(int err);

}  // namespace lzk
