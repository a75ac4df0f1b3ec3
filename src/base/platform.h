#pragma once
// Every call to the operating system, in one place: platform_posix.cpp on
// Linux, platform_win.cpp on Windows (CMake picks one). Nothing outside this
// pair includes a system header such as <unistd.h> or <windows.h>; the rest of
// the program speaks in these terms.
//
// Failures come back as errno values (Windows error codes are translated to
// the nearest one), so describe_errno() words them the same everywhere.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lzk::platform {
namespace fs = std::filesystem;

// ---- paths -------------------------------------------------------------
// The program's strings are UTF-8; a path made from one goes through here, so
// Chinese names reach the file system intact (on Windows: as UTF-16).
fs::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const fs::path& path);
// The same with '/' between the parts on every system (relative names shown
// to the user, keys that must not depend on the system).
std::string path_to_utf8_generic(const fs::path& path);

// ---- what a name stands for ---------------------------------------------
enum class FileKind { Regular, Directory, Link, Other };
struct FileStatus {
  FileKind kind = FileKind::Other;
  unsigned mode = 0;          // permission bits (07777); on Windows 0444 or 0666
  unsigned long nlink = 1;    // names of the file
  uint64_t size = 0;
  int64_t mtime_ns = 0;       // last change of the content, ns since 1970
  int64_t ctime_ns = 0;       // last change of the entry (Windows: creation)
  uint64_t device = 0, inode = 0;  // tell one file from another
  unsigned uid = 0, gid = 0;  // owner (POSIX only)
};
// 0 or an errno value. `follow`: a link gives what it points at.
int stat_path(const fs::path& path, FileStatus& out, bool follow = true);
// Whether this process may write the file's content (its mode; for root a file
// without any write bit counts as read-only: an operator who made it so meant it).
bool may_write(const fs::path& path, const FileStatus& st);
// The mode a new file gets (0666 less the process's creation mask).
unsigned new_file_mode();
// The process's user and group (POSIX; 0 on Windows).
unsigned user_id();
unsigned group_id();

// ---- folders as handles for the *_at reads -------------------------------
// A folder opened once, so that many names in it are opened relative to it.
constexpr int kWorkingDir = -100;  // names relative to the working folder
int open_folder(const fs::path& dir, int& err);  // -1 with err set on failure
void close_folder(int dir);

// ---- open files -------------------------------------------------------------
class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept : h_(o.h_) { o.h_ = -1; }
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reading, never waiting for a writer (a FIFO in place of a file). With
  // `no_follow` a link fails with ELOOP.
  static File open_read(const fs::path& path, int& err, bool no_follow = false);
  static File open_read_at(int dir, const char* name, int& err, bool no_follow = false);
  // A new file that must not exist yet (0600 until its mode is set).
  static File create_new(const fs::path& path, int& err);
  // A lock file, created when missing (not through a link).
  static File open_lock(const fs::path& path, int& err);
  // A folder, to lock it.
  static File open_folder_for_lock(const fs::path& dir, int& err);

  bool valid() const { return h_ != -1; }
  // Hands the descriptor (HANDLE) over to the caller, and takes one back. A
  // Windows handle fits in an int (the system keeps them below 2^31).
  int release_handle() {
    const intptr_t h = h_;
    h_ = -1;
    return static_cast<int>(h);
  }
  static File adopt_handle(int h) { return File(static_cast<intptr_t>(h)); }
  // Bytes read (0 at the end) or -1 with `err`.
  long read(void* buf, size_t n, int& err);
  // Writes all of `bytes`; 0 or an errno value.
  int write_all(const void* bytes, size_t n);
  int status(FileStatus& out) const;
  // The mode, owner and times of `like` (owner where allowed, silently).
  int set_mode(unsigned mode);
  void set_owner(unsigned uid, unsigned gid);
  int set_times_like(const FileStatus& like, const fs::path& like_path);
  // Copies `size` bytes of `in` from its start, then cuts this file there.
  int copy_from(File& in, uint64_t size);
  int sync();
  // An exclusive lock held until the file is closed: 0, EWOULDBLOCK when
  // another holder has it, else an errno value.
  int try_lock();
  // 0 or an errno value (a failed close can mean lost data).
  int close();

 private:
  explicit File(intptr_t h) : h_(h) {}
  intptr_t h_ = -1;  // descriptor or HANDLE
};

// Flushes a file's or a folder's contents and entries to the disk, quietly
// (a folder cannot be flushed on Windows; its entries reach the disk with
// the write-through renames).
void sync_path(const fs::path& path);

// A C library descriptor open for reading, for libraries that take one (zlib's
// gzdopen); -1 with errno set on failure. close_descriptor closes one that was
// not handed over.
int open_descriptor_read(const fs::path& path);
void close_descriptor(int fd);

// ---- names ---------------------------------------------------------------------
// Replaces `to` atomically. On Windows a `to` that another program holds open
// without sharing its deletion, or has locked, is left alone: EWOULDBLOCK.
int rename_replace(const fs::path& from, const fs::path& to);
int rename_no_replace(const fs::path& from, const fs::path& to);  // EEXIST when `to` exists
int hard_link(const fs::path& from, const fs::path& to);          // EEXIST, or ENOTSUP where impossible
int remove_file(const fs::path& path);
int set_private_folder(const fs::path& dir);  // only the owner may enter

// Lists a folder: each entry's name and whether it is (or links to) a regular
// file. 0 or an errno value.
int list_folder(const fs::path& dir, const std::function<void(std::string_view name, bool regular)>& each);

// ---- processes, time -------------------------------------------------------
long process_id();
// Whether a process of that id may still be running (unknown counts as running).
bool process_may_run(long pid);
std::tm local_time(std::time_t t);
// Seconds since 1970 of a calendar time in UTC (the inverse of gmtime).
std::time_t utc_seconds(std::tm tm);

// ---- modules ---------------------------------------------------------------------
// The file name of a module on this system: "liblanzhoukit_web" gives
// "liblanzhoukit_web.so" or "liblanzhoukit_web.dll".
std::string module_file_name(std::string_view stem);
// The file name of a library of the system by its name and major version:
// ("curl", 4) gives "libcurl.so.4" or "libcurl-4.dll".
std::string system_library_name(std::string_view name, int major);
class Module {
 public:
  // nullptr-like when the module cannot be loaded; `why` says why.
  static Module load(const std::string& path, std::string& why);
  bool loaded() const { return h_ != nullptr; }
  void* symbol(const char* name) const;

 private:
  void* h_ = nullptr;
};

// ---- network ---------------------------------------------------------------------
// Opens and closes a TCP connection; "" when it succeeded, else why not.
std::string tcp_connect_error(const std::string& host, int port, int timeout_s);

// ---- console and user ---------------------------------------------------------------
// Console output in UTF-8 (Windows); nothing to do elsewhere.
void prepare_console();
// Standard input is a terminal: then typed secrets are read without echo.
bool input_is_terminal();
// Turns the echo of the terminal on standard input off until destroyed.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  unsigned long saved_ = 0;
  bool active_ = false;
  std::string saved_state_;
};
// The user's home folder as UTF-8 ("" when unknown).
std::string home_folder();
// The running executable ("" when it cannot be told).
fs::path executable_path();
// This computer's network name.
std::string host_name();
// The login name of the user running the program.
std::string login_name();
// The user's configuration folder (XDG_CONFIG_HOME or ~/.config; %APPDATA% on Windows).
fs::path config_home();

// ---- starting programs ------------------------------------------------------------------
// Finds a program on PATH; "" when absent.
std::string find_program(const std::string& name);
// Starts `argv` detached (it outlives this process), with `input` written to
// its standard input and then closed. "" or why it did not start;
// `input_taken` tells whether the program took all of `input`.
std::string start_detached(const std::vector<std::string>& argv, const std::string& input, bool& input_taken);

}  // namespace lzk::platform
