// The platform layer on Linux (see platform.h).
#include "base/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text_io.h"

// Here the narrow conversions of paths are right (Linux names are UTF-8 bytes):
// the path guard (LZK_PATH_GUARD) deprecates them everywhere else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lzk::platform {

// Wraps Linux system calls in small functions and the File, Module and EchoOff classes,
// translating between paths, handles and error codes. Most operations on files return 0 or an
// errno value, or set one through an err argument, and a failed open yields a File holding -1,
// which close ignores. A File owns its descriptor: moving passes it on, and the destructor closes
// it and so drops a lock taken by try_lock. The file-creation mask is cached once at load and
// feeds new_file_mode. Path conversions here copy bytes unchanged.
fs::path path_from_utf8(std::string_view utf8) { return fs::path(std::string(utf8)); }
std::string path_to_utf8(const fs::path& path) { return path.string(); }
std::string path_to_utf8_generic(const fs::path& path) { return path.generic_string(); }

namespace {

void fill(const struct stat& st, FileStatus& out) {
  out.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
             : S_ISDIR(st.st_mode) ? FileKind::Directory
             : S_ISLNK(st.st_mode) ? FileKind::Link
                                   : FileKind::Other;
  out.mode = static_cast<unsigned>(st.st_mode & 07777);
  out.nlink = static_cast<unsigned long>(st.st_nlink);
  out.size = static_cast<uint64_t>(st.st_size);
  out.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.uid = st.st_uid;
  out.gid = st.st_gid;
}

// The process's file-creation mask, read without changing it: umask() can only
// be read by setting it, and a moment of umask(0) would let another thread
// create a world-writable file.
mode_t read_umask() {
  // The static runs this lambda once and keeps its answer, so a later change of the mask is not
  // seen. The %o reads octal: "Umask: 0022" gives 022. Where the line cannot be read, 022 is
  // assumed.
  static const mode_t mask = [] {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        unsigned m = 0;
        if (std::sscanf(line, "Umask: %o", &m) == 1) {
          std::fclose(f);
          return static_cast<mode_t>(m);
        }
      }
      std::fclose(f);
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}
// Read once while the library loads, before any worker thread exists.
[[maybe_unused]] const mode_t g_umask_at_start = read_umask();

// Must wrap the system call directly, since another call in between could overwrite errno.
int err_of(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

// Fills out only on success; on an error it keeps its former contents. With follow false a link is
// described itself, which is how FileKind::Link can arise.
int stat_path(const fs::path& path, FileStatus& out, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
  fill(st, out);
  return 0;
}

bool may_write(const fs::path& path, const FileStatus& st) {
  // The kernel lets root write whatever the mode says, so root is judged by the mode bits instead:
  // a 0444 file counts as not writable.
  if (::geteuid() == 0) return (st.mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// With a mask of 022 this gives 0666 & ~022 = 0644.
unsigned new_file_mode() { return 0666 & ~read_umask(); }
unsigned user_id() { return ::geteuid(); }
unsigned group_id() { return ::getegid(); }

// open_read_at hands its dir straight to openat, so the constant must equal the system's own
// value.
static_assert(kWorkingDir == AT_FDCWD);

// Returns -1 with err set on failure. O_DIRECTORY makes the open fail for anything but a folder.
// The caller gives the number back to close_folder.
int open_folder(const fs::path& dir, int& err) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  err = fd < 0 ? errno : 0;
  return fd;
}

void close_folder(int dir) {
  if (dir >= 0) ::close(dir);
}

File::~File() { (void)close(); }

// Closes the descriptor held so far before taking the other one. The self-check matters because
// close would otherwise discard the very handle being moved; the -1 left in o prevents a double
// close.
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    (void)close();
    h_ = o.h_;
    o.h_ = -1;
  }
  return *this;
}

// A relative name is looked up in dir, an absolute one ignores it. With no_follow, a link as the
// last part of the name fails with ELOOP.
File File::open_read_at(int dir, const char* name, int& err, bool no_follow) {
  // O_NONBLOCK: a FIFO or device in place of a file must not hang the open.
  int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (no_follow ? O_NOFOLLOW : 0));
  err = fd < 0 ? errno : 0;
  return File(fd);
}

File File::open_read(const fs::path& path, int& err, bool no_follow) {
  return open_read_at(AT_FDCWD, path.c_str(), err, no_follow);
}

// O_EXCL makes the call fail with EEXIST when the name is taken, even by a dangling link. Mode
// 0600 keeps the contents private until set_mode widens it.
File File::create_new(const fs::path& path, int& err) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  err = fd < 0 ? errno : 0;
  return File(fd);
}

// Creates the file if absent but never truncates it, so what another holder wrote there survives.
// Opening takes no lock yet; that is try_lock's work.
File File::open_lock(const fs::path& path, int& err) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  err = fd < 0 ? errno : 0;
  return File(fd);
}

// flock works on a read-only descriptor, so a folder can carry the lock itself and no extra file
// is needed.
File File::open_folder_for_lock(const fs::path& dir, int& err) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  err = fd < 0 ? errno : 0;
  return File(fd);
}

// May return fewer bytes than asked; 0 is the end of the file and -1 comes with err set. A read
// interrupted by a signal is repeated.
long File::read(void* buf, size_t n, int& err) {
  for (;;) {
    ssize_t r = ::read(static_cast<int>(h_), buf, n);
    if (r < 0 && errno == EINTR) continue;
    err = r < 0 ? errno : 0;
    return static_cast<long>(r);
  }
}

// A write may take only part of the data: if 60 of 100 bytes go out, the next round sends 40 from
// p + 60. On an error, the part already written stays in the file.
int File::write_all(const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(static_cast<int>(h_), p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(w);
  }
  return 0;
}

int File::status(FileStatus& out) const {
  struct stat st {};
  if (::fstat(static_cast<int>(h_), &st) != 0) return errno;
  fill(st, out);
  return 0;
}

// fchmod is not subject to the file-creation mask, so the mode is applied exactly.
int File::set_mode(unsigned mode) { return err_of(::fchmod(static_cast<int>(h_), static_cast<mode_t>(mode))); }

// A refused change is ignored. Changing the owner can clear the set-user-ID and set-group-ID bits,
// so a mode containing them has to be set afterwards.
void File::set_owner(unsigned uid, unsigned gid) {
  // Allowed for root or for one's own groups; elsewhere it stays ours.
  if (uid != ::geteuid() || gid != ::getegid()) (void)::fchown(static_cast<int>(h_), uid, gid);
}

// Reads the times afresh from like_path, because fill keeps no access time. stat follows links, so
// a link's target supplies them.
int File::set_times_like(const FileStatus&, const fs::path& like_path) {
  struct stat st {};
  if (::stat(like_path.c_str(), &st) != 0) return errno;
  // futimens expects the access time first, then the modification time.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return err_of(::futimens(static_cast<int>(h_), times));
}

// Both files must stand at offset 0 on entry, since the fallback below computes absolute positions
// from the amount copied.
int File::copy_from(File& from, uint64_t size) {
  const int in = static_cast<int>(from.h_), out = static_cast<int>(h_);
  off_t left = static_cast<off_t>(size);
  while (left > 0) {
    // The null offsets make the kernel advance both descriptors' own positions. It may copy less
    // than asked, hence the loop.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Some file systems refuse copy_file_range: fall back to read and write.
      if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return errno;
      // Both files are placed where the kernel copy stopped: with size 100000 and left 40000 that
      // is offset 60000. A result of 0 from copy_file_range also comes here, so the source is
      // still tried with plain reads.
      char buf[65536];
      ::lseek(in, static_cast<off_t>(size) - left, SEEK_SET);
      ::lseek(out, static_cast<off_t>(size) - left, SEEK_SET);
      // Reads to the end of the source rather than counting down left; whatever lies past size is
      // cut off by the ftruncate below.
      for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) break;
        if (int e = write_all(buf, static_cast<size_t>(r))) return e;
      }
      break;
    }
    left -= n;
  }
  return err_of(::ftruncate(out, static_cast<off_t>(size)));
}

int File::sync() { return err_of(::fsync(static_cast<int>(h_))); }

// Returns -1 with errno set on failure; otherwise the caller owns the descriptor and ends it with
// close_descriptor.
int open_descriptor_read(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void close_descriptor(int fd) { ::close(fd); }

// Best effort: errors are dropped. It takes a folder too, where fsync makes new and renamed
// entries durable.
void sync_path(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Never waits: a lock held elsewhere gives EWOULDBLOCK. flock locks belong to the open file, so a
// second open of the same path conflicts even within one process.
int File::try_lock() {
  if (::flock(static_cast<int>(h_), LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EINTR ? EWOULDBLOCK : errno;
}

int File::close() {
  if (h_ < 0) return 0;
  int fd = static_cast<int>(h_);
  // Cleared before the call, so a failed close is not tried again. Linux frees the number even
  // then, and another thread may already have been given it.
  h_ = -1;
  return err_of(::close(fd));  // closing also drops a lock
}

int rename_replace(const fs::path& from, const fs::path& to) { return err_of(::rename(from.c_str(), to.c_str())); }

int rename_no_replace(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step. Only the codes meaning that the flag is unsupported
  // lead on to the fallbacks.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without RENAME_NOREPLACE: a second name, then drop the first.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Reached when a hard link is refused for another reason, as for a folder. lstat makes a
  // dangling link at the target count as taken.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return err_of(::rename(from.c_str(), to.c_str()));
}

int hard_link(const fs::path& from, const fs::path& to) { return err_of(::link(from.c_str(), to.c_str())); }
int remove_file(const fs::path& path) { return err_of(::unlink(path.c_str())); }
int set_private_folder(const fs::path& dir) { return err_of(::chmod(dir.c_str(), 0700)); }

// Calls each in the folder's own order, unsorted. The name points into readdir's entry, which the
// next step may overwrite, so each must copy what it keeps. An error midway is returned after
// earlier entries were already reported.
int list_folder(const fs::path& dir, const std::function<void(std::string_view name, bool regular)>& each) {
  // Plain readdir: a folder of thousands of files is listed without a path
  // object or a stat call per entry (the entry's type comes with its name).
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  const int dfd = ::dirfd(d);
  int err = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      err = errno;
      break;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    bool regular = e->d_type == DT_REG;
    // Some file systems give no type, and a link says nothing of its target; both need the extra
    // call. A broken link ends up as not regular.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};  // follows links, like a plain stat
      regular = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    each(name, regular);
  }
  ::closedir(d);
  return err;
}

long process_id() { return static_cast<long>(::getpid()); }

// Signal 0 delivers nothing and only tests the pid. EPERM means the process exists under another
// user, so ESRCH alone counts as gone.
bool process_may_run(long pid) {
  return pid == process_id() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::tm local_time(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Reads the fields as UTC: 2 January 1970, 00:00 gives 86400. timegm may normalize its argument,
// which here is the caller's copy.
std::time_t utc_seconds(std::tm tm) { return ::timegm(&tm); }

std::string module_file_name(std::string_view stem) { return std::string(stem) + ".so"; }

// "z" and 1 give "libz.so.1".
std::string system_library_name(std::string_view name, int major) {
  return "lib" + std::string(name) + ".so." + std::to_string(major);
}

Module Module::load(const std::string& path, std::string& why) {
  Module m;
  // RTLD_NOW makes an unresolved symbol fail here, where why can report it, not at the first call.
  // RTLD_LOCAL keeps the module's symbols out of later lookups by other libraries.
  m.h_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.h_) {
    // dlerror clears its message once read, so it is called a single time and the pointer kept.
    const char* e = ::dlerror();
    why = e ? e : "未知原因";
  }
  return m;
}

void* Module::symbol(const char* name) const { return h_ ? ::dlsym(h_, name) : nullptr; }

// Returns an empty string as soon as one address accepts; otherwise the reason noted last.
std::string tcp_connect_error(const std::string& host, int port, int timeout_s) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int gai = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
  if (gai != 0 || !res) return "无法解析主机名";
  std::string why = "无法连接";
  // One deadline serves all addresses: with 5 seconds, a first address failing after 1 leaves 4
  // for the rest.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (addrinfo* a = res; a; a = a->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS at once and poll can limit the wait. A family
    // this machine lacks is skipped.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLOUT, 0};
      // A spent deadline must not reach poll, where a negative timeout means waiting forever.
      int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
      if (n == 1) {
        // A finished attempt wakes poll whether it worked or not; SO_ERROR holds the actual
        // outcome.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        rc = err == 0 ? 0 : -1;
        if (err != 0) why = err == ECONNREFUSED ? "连接被拒绝" : describe_errno(err);
      } else {
        why = "连接超时";
        rc = -1;
      }
    } else if (rc != 0) {
      why = errno == ECONNREFUSED ? "连接被拒绝" : describe_errno(errno);
    }
    ::close(fd);
    if (rc == 0) {
      ::freeaddrinfo(res);
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  ::freeaddrinfo(res);
  return why;
}

void prepare_console() {}

bool input_is_terminal() { return ::isatty(0) != 0; }

EchoOff::EchoOff() {
  termios old{};
  if (!input_is_terminal() || ::tcgetattr(0, &old) != 0) return;
  // The whole old state is kept as raw bytes for the destructor. Clearing only ECHO leaves line
  // editing and Enter working as before.
  saved_state_.assign(reinterpret_cast<const char*>(&old), sizeof old);
  termios quiet = old;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(0, TCSANOW, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (!active_) return;
  termios old{};
  // Copied out rather than cast, since the string's bytes need not be aligned for a termios.
  std::memcpy(&old, saved_state_.data(), sizeof old);
  ::tcsetattr(0, TCSANOW, &old);
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

fs::path executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

std::string host_name() {
  // The last byte is never offered to gethostname and stays zero, so even a cut name is
  // terminated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// The account database comes first; USER, which anyone can set, serves only when it gives no name.
std::string login_name() {
  std::string name;
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) name = pw->pw_name;
  if (name.empty()) {
    if (const char* u = std::getenv("USER")) name = u;
  }
  return name;
}

// An empty variable counts as unset. Without either one the result is /tmp/.config.
fs::path config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".config";
}

std::string find_program(const std::string& name) {
  const char* path_env = std::getenv("PATH");
  std::string paths = path_env ? path_env : "/usr/bin:/bin";
  size_t i = 0;
  // For "/usr/bin:/bin", i goes 0, 9, 14 and the loop ends past size 13. An empty entry has j == i
  // and is skipped, so the working folder is not searched by way of it.
  while (i <= paths.size()) {
    size_t j = paths.find(':', i);
    if (j == std::string::npos) j = paths.size();
    std::string cand = paths.substr(i, j - i) + "/" + name;
    if (j > i && ::access(cand.c_str(), X_OK) == 0) return cand;
    i = j + 1;
  }
  return {};
}

// The result is empty once the detached process has been created, while input_taken tells whether
// all input reached the pipe. An exec failure ends only that process, with 127. args[0] must be a
// path, as execv does not search PATH.
std::string start_detached(const std::vector<std::string>& args, const std::string& input, bool& input_taken) {
  input_taken = false;
  // execv wants writable pointers. They point into copy, which must stay unchanged until the exec,
  // and are built before the fork so that the child need not allocate.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // O_CLOEXEC closes both ends at the exec; the duplicate made on descriptor 0 lacks the flag and
  // survives as the program's input.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return describe_errno(errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first because the close calls may change errno.
    const int err = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return describe_errno(err);
  }
  if (pid == 0) {
    // The program outlives this call: a second fork leaves it to init.
    pid_t g = ::fork();
    if (g != 0) ::_exit(g < 0 ? 1 : 0);
    ::setsid();
    ::dup2(pipefd[0], 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[0]);
  // Reaps the middle process, which exits right after its own fork, so this wait is short and
  // leaves no zombie.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The input (a password) goes only through the pipe, never on the command line.
  struct sigaction ign {}, old {};
  // If the reader is already gone, the write then fails with EPIPE instead of killing this
  // process. The setting is process-wide, so the old one is restored right after.
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, &old);
  bool sent = ::write(pipefd[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(pipefd[1]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "无法创建进程";
  input_taken = sent;
  return {};
}

}  // namespace lzk::platform

#pragma GCC diagnostic pop
