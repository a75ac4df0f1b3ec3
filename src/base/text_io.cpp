#include "base/text_io.h"
#include "base/file_sync.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "base/text_codec.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

std::string describe_errno(int err) {
  switch (err) {
    case ENOENT:
      return "文件或目录不存在";
    case EACCES:
    case EPERM:
      return "没有访问权限";
    case EISDIR:
      return "这是一个目录";
    case ENOSPC:
      return "磁盘空间不足";
    case EROFS:
      return "文件系统只读";
    case ENOTDIR:
      return "路径中有一段不是目录";
    case EMFILE:
    case ENFILE:
      return "打开的文件过多";
    default:
      return std::string("系统错误：") + std::strerror(err);
  }
}

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

[[noreturn]] void fail(const fs::path&, int err) { throw FileError(describe_errno(err)); }

[[noreturn]] void too_large(std::uintmax_t limit) {
  throw FileError("文件过大（超过 " + std::to_string(limit / (1024 * 1024)) + " MB）");
}

}  // namespace

std::string read_bytes(const fs::path& path, std::uintmax_t limit) {
  std::string out;
  read_bytes_into(path, out, limit);
  return out;
}

void read_bytes_into(const fs::path& path, std::string& out, std::uintmax_t limit, FileInfo* info) {
  read_bytes_at(AT_FDCWD, path.c_str(), out, limit, info);
}

void read_bytes_at(int dir_fd, const char* path, std::string& out, std::uintmax_t limit, FileInfo* info) {
  // O_NOFOLLOW tells a symbolic link apart without a separate lstat.
  bool symlink = false;
  // O_NONBLOCK: a FIFO or device in place of a file must not hang the open.
  Fd f(::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (f.fd < 0 && errno == ELOOP) {
    symlink = true;
    f.fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (f.fd < 0) fail(path, errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail(path, errno);
  if (info) {
    *info = FileInfo{symlink, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned long>(st.st_nlink),
                     static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, false};
  }
  if (S_ISDIR(st.st_mode)) fail(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError("不是普通文件（管道、设备等不能读取）");
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    too_large(limit);
  }
  out.resize(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0);
  size_t have = 0;
  const bool known_size = S_ISREG(st.st_mode);
  for (;;) {
    if (known_size && have == out.size() && have == static_cast<size_t>(st.st_size)) break;
    if (have == out.size()) {
      if (out.size() >= limit) {
        // The file grew past the limit while it was read (or is not a regular file).
        char probe;
        ssize_t r = ::read(f.fd, &probe, 1);
        if (r == 0) break;
        too_large(limit);
      }
      out.resize(std::min<std::uintmax_t>(limit, std::max<size_t>(out.size() * 2, 4096)));
    }
    ssize_t r = ::read(f.fd, out.data() + have, out.size() - have);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(path, errno);
    }
    if (r == 0) break;
    have += static_cast<size_t>(r);
  }
  out.resize(have);
  if (info) info->binary = std::memchr(out.data(), 0, out.size()) != nullptr;
}

void ReadBuffer::reserve(size_t n, size_t keep) {
  if (n <= cap_) return;
  std::unique_ptr<char[]> grown(new char[n]);  // not zeroed: only what a read wrote is looked at
  if (keep) std::memcpy(grown.get(), data_.get(), keep);
  data_ = std::move(grown);
  cap_ = n;
}

void ReadBuffer::shrink_to(size_t cap) {
  if (cap_ <= cap) return;
  data_.reset();
  cap_ = 0;
}

std::string_view read_file_at(int dir_fd, const char* path, ReadBuffer& buf, std::uintmax_t limit) {
  // Non-blocking: a FIFO put in place of a file gives an error or nothing
  // instead of waiting for a writer. Regular files ignore the flag.
  Fd f(::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) fail(path, errno);
  constexpr size_t kFirst = 64 * 1024;
  // One byte more than the limit allows tells a file at the limit from a larger one.
  const size_t most = limit >= SIZE_MAX - 1 ? SIZE_MAX - 1 : static_cast<size_t>(limit) + 1;
  buf.reserve(std::min(kFirst, most), 0);
  size_t have = 0;
  for (;;) {
    if (have == buf.capacity()) buf.reserve(std::min(most, buf.capacity() * 2), have);
    const size_t want = std::min(buf.capacity(), most) - have;
    const ssize_t r = ::read(f.fd, buf.data() + have, want);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(path, errno);
    }
    have += static_cast<size_t>(r);
    if (have > limit) too_large(limit);
    if (static_cast<size_t>(r) < want) break;  // the end of the file
  }
  return {buf.data(), have};
}

namespace {
bool all_ascii(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t any = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    any |= w;
  }
  for (; n; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & 0x8080808080808080ull) == 0;
}
}  // namespace

DecodedView decode_text_view(std::string_view bytes, std::string& scratch) {
  DecodedView out;
  // A UTF-8 byte-order mark says what the file is: such a file can also be
  // valid GBK by chance, and reading it so would garble its first line.
  if (bytes.starts_with("\xEF\xBB\xBF") && is_valid_utf8(bytes)) {
    out.text = bytes.substr(3);
    out.codec = "utf-8";
    out.bom = true;
    return out;
  }
  if (all_ascii(bytes)) {
    out.text = bytes;  // ASCII reads the same in GBK: no copy
    out.codec = "gbk";
  } else if (auto n = decode_gbk_into(bytes, scratch);
             n && !(has_private_use(std::string_view(scratch).substr(0, *n)) && is_valid_utf8(bytes))) {
    out.text = std::string_view(scratch).substr(0, *n);
    out.codec = "gbk";
  } else if (is_valid_utf8(bytes)) {
    // Not GBK, or GBK only through the code page's user-defined areas (a
    // short UTF-8 file can be both by chance): UTF-8.
    // A byte-order mark would glue itself to the first line, and GBK cannot write it.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      bytes.remove_prefix(3);
      out.bom = true;
    }
    out.text = bytes;
    out.codec = "utf-8";
  } else if (auto g = decode_gb18030(bytes)) {
    scratch = std::move(*g);
    out.text = scratch;
    out.codec = "gb18030";
  } else {
    scratch = decode_latin1(bytes);
    out.text = scratch;
    out.codec = "latin-1";
  }
  return out;
}

DecodedText decode_text(std::string_view bytes, bool normalize) {
  std::string scratch;
  DecodedView v = decode_text_view(bytes, scratch);
  DecodedText out;
  out.codec = std::move(v.codec);
  out.bom = v.bom;
  out.text = normalize ? normalize_newlines(v.text) : std::string(v.text);
  return out;
}

DecodedText read_text(const fs::path& path) { return decode_text(read_bytes(path)); }

DecodedText decode_user_text(std::string_view bytes, bool normalize) {
  const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
  if (le || be) {
    auto text = decode_utf16(bytes.substr(2), be);
    if (!text) throw FileError("不是有效的 UTF-16 文本（字节数或代理对有误）");
    DecodedText out;
    out.codec = be ? "utf-16be" : "utf-16le";
    out.bom = true;
    out.text = normalize ? normalize_newlines(*text) : std::move(*text);
    return out;
  }
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) throw FileError(NOT_TEXT_FILE);
  return decode_text(bytes, normalize);
}

DecodedText read_user_text(const fs::path& path) { return decode_user_text(read_bytes(path)); }

namespace {

// The process's file-creation mask, read without changing it: umask() can only
// be read by setting it, and a moment of umask(0) would let another thread
// create a world-writable file.
mode_t read_umask() {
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

std::atomic<unsigned> g_tmp_counter{0};

// Our temporary names: ".<name>.lzk-<pid>-<n>.tmp" beside the target.
fs::path temp_name_for(const fs::path& path, std::string_view what) {
  static const std::string pid = std::to_string(::getpid());
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  return dir / ("." + path.filename().string() + ".lzk" + std::string(what) + "-" + pid + "-" +
                std::to_string(g_tmp_counter++) + ".tmp");
}

// Creates a new temporary file beside `path` (O_EXCL: the name is ours).
int create_temp(const fs::path& path, std::string_view what, fs::path& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = temp_name_for(path, what);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) fail(path, errno);
  }
  fail(path, EEXIST);
}

// Whether this process may write the file's content according to its mode.
// Root passes every access check, so for root a file with no write bit at all
// counts as read-only: an operator who made it so meant it.
bool may_write(const fs::path& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

fs::path follow_link(const fs::path& given) {
  std::error_code ec;
  if (fs::is_symlink(given, ec)) {
    fs::path target = fs::weakly_canonical(given, ec);
    if (!ec) return target;
  }
  return given;
}

void write_all(int fd, std::string_view bytes, const fs::path& tmp, const fs::path& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::unlink(tmp.c_str());
      fail(path, err);
    }
    done += static_cast<size_t>(w);
  }
}

// Copies from an open descriptor to an open descriptor.
void copy_fd(int in, int out, off_t size, const fs::path& from, const fs::path& to) {
  off_t left = size;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Some file systems refuse copy_file_range: fall back to read and write.
      if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) fail(to, errno);
      char buf[65536];
      ::lseek(in, size - left, SEEK_SET);
      ::lseek(out, size - left, SEEK_SET);
      for (;;) {
        ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail(from, errno);
        if (r == 0) break;
        for (ssize_t w = 0; w < r;) {
          ssize_t k = ::write(out, buf + w, static_cast<size_t>(r - w));
          if (k < 0 && errno == EINTR) continue;
          if (k < 0) fail(to, errno);
          w += k;
        }
      }
      break;
    }
    left -= n;
  }
  if (::ftruncate(out, size) != 0) fail(to, errno);
}

// A copy of `from` under a new temporary name beside `beside`, with the
// modification time and mode of the original.
fs::path copy_to_temp(const fs::path& from, const fs::path& beside) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) fail(from, errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) fail(from, errno);
  if (!S_ISREG(st.st_mode)) fail(from, EISDIR);
  fs::path tmp;
  Fd out(create_temp(beside, ".bak", tmp));
  try {
    copy_fd(in.fd, out.fd, st.st_size, from, tmp);
    // The backup belongs to whoever owns the original, where we may say so.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(out.fd, st.st_uid, st.st_gid);
    (void)::fchmod(out.fd, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, times) != 0) fail(tmp, errno);
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fail(tmp, errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  return tmp;
}

// Puts `tmp` in place as `bak`. rename() over a name of the same file does
// nothing and leaves both names, so the temporary name is removed then.
void install_backup(const fs::path& tmp, const fs::path& bak) {
  if (::rename(tmp.c_str(), bak.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(bak, err);
  }
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) == 0) ::unlink(tmp.c_str());
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool file_holds(const fs::path& path, std::string_view bytes) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) return false;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size()) return false;
  std::string buf(std::min<size_t>(bytes.size(), 1 << 20), '\0');
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t r = ::read(f.fd, buf.data(), std::min(buf.size(), bytes.size() - at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (std::memcmp(buf.data(), bytes.data() + at, static_cast<size_t>(r)) != 0) return false;
    at += static_cast<size_t>(r);
  }
  char probe;
  return ::read(f.fd, &probe, 1) == 0;
}

bool write_file_atomic(const fs::path& given, std::string_view bytes, int forced_mode) {
  const fs::path path = follow_link(given);
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) fail(path, errno);
  if (exists && !S_ISREG(st.st_mode)) fail(path, EISDIR);
  if (exists && (forced_mode < 0 || static_cast<int>(st.st_mode & 07777) == forced_mode) && file_holds(path, bytes)) {
    return false;
  }
  if (exists && !may_write(path, st)) throw FileError("文件是只读的（没有写入权限）");
  fs::path tmp;
  Fd guard(create_temp(path, "", tmp));
  auto abandon = [&](int err) {
    ::unlink(tmp.c_str());
    fail(path, err);
  };
  // Owner and group first: changing them may clear set-id bits that fchmod then restores.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    (void)::fchown(guard.fd, st.st_uid, st.st_gid);  // allowed for root or for one's own groups
  }
  const mode_t mode = forced_mode >= 0 ? static_cast<mode_t>(forced_mode)
                      : exists        ? (st.st_mode & 07777)
                                      : (0666 & ~read_umask());
  if (::fchmod(guard.fd, mode) != 0) abandon(errno);
  write_all(guard.fd, bytes, tmp, path);
  int fd = guard.fd;
  guard.fd = -1;
  if (::close(fd) != 0) abandon(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) abandon(errno);
  return true;
}

BackupOutcome make_backup(const fs::path& given) {
  BackupOutcome out;
  out.path = given.string() + ".bak";
  const fs::path path = follow_link(given);
  try {
    // Always a copy: even a .bak that is already a second name of this file
    // becomes a file of its own, so later changes to one never reach the other.
    install_backup(copy_to_temp(path, out.path), out.path);
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

BackupOutcome replace_with_backup(const fs::path& given, std::string_view bytes) {
  BackupOutcome out;
  out.path = given.string() + ".bak";
  const fs::path path = follow_link(given);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail(path, errno);
  if (!S_ISREG(st.st_mode)) fail(path, EISDIR);
  if (file_holds(path, bytes)) {
    // Nothing to change: the file and the backup of the last real change stay.
    out.ok = true;
    out.written = false;
    return out;
  }
  if (!may_write(path, st)) throw FileError("文件是只读的（没有写入权限）");
  // The current file becomes the backup under a second name (no copy, same
  // bytes and time); the new content then replaces the file by rename, so
  // the backup ends as the only name of the old content. A file with other
  // names is copied instead: it must keep sharing its content with them.
  bool linked = false;
  try {
    if (same_file(path, out.path)) {
      // Left by an interrupted save: the .bak already names this content.
      linked = true;
    } else if (st.st_nlink == 1) {
      fs::path tmp = temp_name_for(out.path, ".bak");
      if (::link(path.c_str(), tmp.c_str()) == 0) {
        install_backup(tmp, out.path);
        linked = true;
      }
    }
    if (!linked) install_backup(copy_to_temp(path, out.path), out.path);
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  try {
    write_file_atomic(path, bytes);
  } catch (...) {
    if (linked) {
      // The file stays as it was: do not leave the backup as a second name of it.
      try {
        install_backup(copy_to_temp(path, out.path), out.path);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  return out;
}

bool write_gbk(const fs::path& path, std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  return write_file_atomic(path, encode_gbk(crlf));
}

void copy_keep_mtime(const fs::path& from, const fs::path& to) {
  fs::path tmp = copy_to_temp(from, to);
  if (::link(tmp.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(to, err);
  }
  ::unlink(tmp.c_str());
}

void replace_with_copy(const fs::path& from, const fs::path& given) {
  const fs::path to = follow_link(given);
  fs::path tmp = copy_to_temp(from, to);
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(to, err);
  }
}

fs::path copy_beside(const fs::path& from, const fs::path& to) { return copy_to_temp(from, follow_link(to)); }

void install_copy(const fs::path& tmp, const fs::path& given) {
  const fs::path to = follow_link(given);
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    fail(to, err);
  }
}

std::optional<FileInfo> stat_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  info.mode = static_cast<unsigned>(st.st_mode & 07777);
  info.nlink = static_cast<unsigned long>(st.st_nlink);
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

size_t remove_save_leftovers(const fs::path& dir) {
  size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] != '.') continue;
    bool ours = false;
    // ".<name>.lzk-<pid>-<n>.tmp" and ".<name>.lzk.bak-<pid>-<n>.tmp" (this version) ...
    if (name.ends_with(".tmp")) {
      for (std::string_view tag : {".lzk-", ".lzk.bak-"}) {
        size_t at = name.rfind(tag);
        if (at == std::string::npos || at == 0) continue;
        std::string_view rest(name);
        rest = rest.substr(at + tag.size(), rest.size() - at - tag.size() - 4);
        size_t dash = rest.find('-');
        if (dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1))) ours = true;
      }
    }
    // ... and ".<name>.tmp<pid>-<n>" of earlier versions.
    if (!ours) {
      size_t at = name.rfind(".tmp");
      if (at != std::string::npos && at > 1) {
        std::string_view rest = std::string_view(name).substr(at + 4);
        size_t dash = rest.find('-');
        ours = dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
      }
    }
    std::error_code sec;
    if (ours && it->is_regular_file(sec) && !it->is_symlink(sec) && fs::remove(it->path(), sec)) ++removed;
  }
  return removed;
}

size_t remove_leftovers_of(const fs::path& file) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const std::string name = file.filename().string();
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::string_view rest;
    for (const std::string& prefix : {"." + name + ".lzk-", "." + name + ".bak.lzk.bak-"}) {
      if (n.starts_with(prefix) && n.ends_with(".tmp")) rest = std::string_view(n).substr(prefix.size());
    }
    if (rest.empty()) continue;
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    const std::string pid_text(rest.substr(0, dash));
    if (pid_text.find_first_not_of("0123456789") != std::string::npos || pid_text.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still being written
    std::error_code sec;
    if (it->is_regular_file(sec) && !it->is_symlink(sec) && fs::remove(it->path(), sec)) ++removed;
  }
  return removed;
}

FolderLock::~FolderLock() { release(); }

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    release();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void FolderLock::release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing drops the flock
    fd_ = -1;
  }
}

bool FolderLock::acquire(const fs::path& dir, int wait_ms, std::string& why) {
  release();
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = "无法打开目录 " + dir.string() + "：" + describe_errno(errno);
    return false;
  }
  for (int waited = 0;; waited += 50) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      why = "无法锁定目录 " + dir.string() + "：" + describe_errno(errno);
      ::close(fd);
      return false;
    }
    if (waited >= wait_ms) break;
    ::usleep(50 * 1000);
  }
  ::close(fd);
  why = FOLDER_BUSY_MSG;
  return false;
}


void sync_to_disk(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace lzk
