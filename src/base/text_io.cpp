#include "base/text_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
  // O_NOFOLLOW tells a symbolic link apart without a separate lstat.
  bool symlink = false;
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (f.fd < 0 && errno == ELOOP) {
    symlink = true;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (f.fd < 0) fail(path, errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail(path, errno);
  if (info) *info = FileInfo{symlink, static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned long>(st.st_nlink)};
  if (S_ISDIR(st.st_mode)) fail(path, EISDIR);
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) {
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
}

DecodedView decode_text_view(std::string_view bytes, std::string& scratch) {
  DecodedView out;
  if (auto n = decode_gbk_into(bytes, scratch)) {
    out.text = std::string_view(scratch).substr(0, *n);
    out.codec = "gbk";
  } else if (is_valid_utf8(bytes)) {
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

namespace {

// Mode a new file gets from open(0666) under this process's umask.
mode_t default_file_mode() {
  static const mode_t mode = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return static_cast<mode_t>(0666 & ~m);
  }();
  return mode;
}

}  // namespace

void write_file_atomic(const fs::path& given, std::string_view bytes, const FileInfo* known) {
  static std::atomic<unsigned> counter{0};
  fs::path path = given;
  std::error_code lec;
  if ((known && known->symlink) || (!known && fs::is_symlink(given, lec))) {
    // Replace what the link points to, not the link.
    fs::path target = fs::weakly_canonical(given, lec);
    if (!lec) path = target;
  }
  static const std::string pid = std::to_string(::getpid());
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string base = "." + path.filename().string() + ".tmp" + pid + "-";
  fs::path tmp;
  int fd = -1;
  // O_EXCL makes the name ours; a leftover of a crashed run only costs a retry.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = dir / (base + std::to_string(counter++));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail(path, errno);
  }
  if (fd < 0) fail(path, EEXIST);
  Fd guard(fd);
  auto abandon = [&](int err) {
    ::unlink(tmp.c_str());
    fail(path, err);
  };
  // Keep the permissions of the file being replaced.
  if (known && !known->symlink) {
    if (known->mode != default_file_mode()) (void)::fchmod(fd, known->mode);
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != default_file_mode()) {
      (void)::fchmod(fd, st.st_mode & 07777);
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<size_t>(w);
  }
  guard.fd = -1;
  if (::close(fd) != 0) abandon(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) abandon(errno);
}

void write_gbk(const fs::path& path, std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  write_file_atomic(path, encode_gbk(crlf));
}

void copy_keep_mtime(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) fail(from, errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) fail(from, errno);
  if (!S_ISREG(st.st_mode)) fail(from, EISDIR);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
  if (out.fd < 0) fail(to, errno);
  off_t left = st.st_size;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Some file systems refuse copy_file_range: fall back to read and write.
      if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) fail(to, errno);
      char buf[65536];
      ::lseek(in.fd, st.st_size - left, SEEK_SET);
      ::lseek(out.fd, st.st_size - left, SEEK_SET);
      for (;;) {
        ssize_t r = ::read(in.fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail(from, errno);
        if (r == 0) break;
        for (ssize_t w = 0; w < r;) {
          ssize_t k = ::write(out.fd, buf + w, static_cast<size_t>(r - w));
          if (k < 0 && errno == EINTR) continue;
          if (k < 0) fail(to, errno);
          w += k;
        }
      }
      break;
    }
    left -= n;
  }
  if (::ftruncate(out.fd, st.st_size) != 0) fail(to, errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.fd, times) != 0) fail(to, errno);
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) fail(to, errno);
}

std::string dump_json(const Json& data, int indent) {
  return data.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

Json load_json(const fs::path& path, const Json& fallback) {
  try {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return fallback;
    std::string bytes = read_bytes(path);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return Json::parse(bytes);
  } catch (const std::exception&) {
    return fallback;
  }
}

bool save_json(const fs::path& path, const Json& data) {
  try {
    write_file_atomic(path, dump_json(data));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lzk
