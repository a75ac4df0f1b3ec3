#include "base/text_io.h"
#include "base/file_sync.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>


#include "base/platform.h"
#include "base/text_codec.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;
using platform::File;
using platform::FileKind;
using platform::FileStatus;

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
    case EWOULDBLOCK:
      return "文件正被另一个程序使用或锁定，请关闭它后再试";
    default:
      return std::string("系统错误：") + std::strerror(err);
  }
}

namespace {

[[noreturn]] void fail(const fs::path&, int err) { throw FileError(describe_errno(err)); }
[[noreturn]] void fail(const char*, int err) { throw FileError(describe_errno(err)); }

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
  read_bytes_at(platform::kWorkingDir, platform::path_to_utf8(path).c_str(), out, limit, info);
}

void read_bytes_at(int dir_fd, const char* path, std::string& out, std::uintmax_t limit, FileInfo* info) {
  // No-follow first tells a symbolic link apart without a separate lstat.
  bool symlink = false;
  int err = 0;
  File f = File::open_read_at(dir_fd, path, err, true);
  if (!f.valid() && err == ELOOP) {
    symlink = true;
    f = File::open_read_at(dir_fd, path, err);
  }
  if (!f.valid()) fail(path, err);
  FileStatus st;
  if (int e = f.status(st)) fail(path, e);
  if (info) *info = FileInfo{symlink, st.mode, st.nlink, st.size, st.mtime_ns, false};
  if (st.kind == FileKind::Directory) fail(path, EISDIR);
  if (st.kind != FileKind::Regular) throw FileError("不是普通文件（管道、设备等不能读取）");
  if (st.size > limit) {
    too_large(limit);
  }
  out.resize(static_cast<size_t>(st.size));
  size_t have = 0;
  for (;;) {
    if (have == out.size() && have == static_cast<size_t>(st.size)) break;
    if (have == out.size()) {
      if (out.size() >= limit) {
        // The file grew past the limit while it was read.
        char probe;
        long r = f.read(&probe, 1, err);
        if (r == 0) break;
        too_large(limit);
      }
      out.resize(std::min<std::uintmax_t>(limit, std::max<size_t>(out.size() * 2, 4096)));
    }
    long r = f.read(out.data() + have, out.size() - have, err);
    if (r < 0) fail(path, err);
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
  int err = 0;
  File f = File::open_read_at(dir_fd, path, err);
  if (!f.valid()) fail(path, err);
  constexpr size_t kFirst = 64 * 1024;
  // One byte more than the limit allows tells a file at the limit from a larger one.
  const size_t most = limit >= SIZE_MAX - 1 ? SIZE_MAX - 1 : static_cast<size_t>(limit) + 1;
  buf.reserve(std::min(kFirst, most), 0);
  size_t have = 0;
  for (;;) {
    if (have == buf.capacity()) buf.reserve(std::min(most, buf.capacity() * 2), have);
    const size_t want = std::min(buf.capacity(), most) - have;
    const long r = f.read(buf.data() + have, want, err);
    if (r < 0) fail(path, err);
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
  bool pua = false;  // the GBK reading holds a user-defined-area character
  if (all_ascii(bytes)) {
    out.text = bytes;  // ASCII reads the same in GBK: no copy
    out.codec = "gbk";
  } else if (auto n = decode_gbk_into(bytes, scratch, &pua);
             n && !(pua && is_valid_utf8(bytes))) {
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

std::atomic<unsigned> g_tmp_counter{0};

// Our temporary names: ".<name>.lzk-<pid>-<n>.tmp" beside the target.
fs::path temp_name_for(const fs::path& path, std::string_view what) {
  static const std::string pid = std::to_string(platform::process_id());
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  return dir / platform::path_from_utf8("." + platform::path_to_utf8(path.filename()) + ".lzk" + std::string(what) +
                                        "-" + pid + "-" + std::to_string(g_tmp_counter++) + ".tmp");
}

// Creates a new temporary file beside `path` (O_EXCL: the name is ours).
File create_temp(const fs::path& path, std::string_view what, fs::path& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = temp_name_for(path, what);
    int err = 0;
    File f = File::create_new(tmp, err);
    if (f.valid()) return f;
    if (err != EEXIST) fail(path, err);
  }
  fail(path, EEXIST);
}

fs::path follow_link(const fs::path& given) {
  std::error_code ec;
  if (fs::is_symlink(given, ec)) {
    fs::path target = fs::weakly_canonical(given, ec);
    if (!ec) return target;
  }
  return given;
}

// A copy of `from` under a new temporary name beside `beside`, with the
// modification time and mode of the original.
fs::path copy_to_temp(const fs::path& from, const fs::path& beside) {
  int err = 0;
  File in = File::open_read(from, err);
  if (!in.valid()) fail(from, err);
  FileStatus st;
  if (int e = in.status(st)) fail(from, e);
  if (st.kind != FileKind::Regular) fail(from, EISDIR);
  fs::path tmp;
  File out = create_temp(beside, ".bak", tmp);
  try {
    if (int e = out.copy_from(in, st.size)) fail(tmp, e);
    // The backup belongs to whoever owns the original, where we may say so.
    out.set_owner(st.uid, st.gid);
    (void)out.set_mode(st.mode);
    if (int e = out.set_times_like(st, from)) fail(tmp, e);
    if (int e = out.close()) fail(tmp, e);
  } catch (...) {
    (void)out.close();
    platform::remove_file(tmp);
    throw;
  }
  return tmp;
}

// Puts `tmp` in place as `bak`. rename() over a name of the same file does
// nothing and leaves both names, so the temporary name is removed then.
void install_backup(const fs::path& tmp, const fs::path& bak) {
  if (int err = platform::rename_replace(tmp, bak)) {
    platform::remove_file(tmp);
    fail(bak, err);
  }
  FileStatus st;
  if (platform::stat_path(tmp, st, false) == 0) platform::remove_file(tmp);
}

bool same_file(const fs::path& a, const fs::path& b) {
  FileStatus sa, sb;
  return platform::stat_path(a, sa) == 0 && platform::stat_path(b, sb, false) == 0 && sb.kind == FileKind::Regular &&
         sa.device == sb.device && sa.inode == sb.inode;
}

}  // namespace

bool file_holds(const fs::path& path, std::string_view bytes) {
  int err = 0;
  File f = File::open_read(path, err);
  if (!f.valid()) return false;
  FileStatus st;
  if (f.status(st) != 0 || st.kind != FileKind::Regular || st.size != bytes.size()) return false;
  std::string buf(std::min<size_t>(bytes.size(), 1 << 20), '\0');
  size_t at = 0;
  while (at < bytes.size()) {
    long r = f.read(buf.data(), std::min(buf.size(), bytes.size() - at), err);
    if (r <= 0) return false;
    if (std::memcmp(buf.data(), bytes.data() + at, static_cast<size_t>(r)) != 0) return false;
    at += static_cast<size_t>(r);
  }
  char probe;
  return f.read(&probe, 1, err) == 0;
}

bool write_file_atomic(const fs::path& given, std::string_view bytes, int forced_mode) {
  const fs::path path = follow_link(given);
  FileStatus st;
  const int stat_err = platform::stat_path(path, st);
  const bool exists = stat_err == 0;
  if (!exists && stat_err != ENOENT) fail(path, stat_err);
  if (exists && st.kind != FileKind::Regular) fail(path, EISDIR);
  if (exists && (forced_mode < 0 || static_cast<int>(st.mode) == forced_mode) && file_holds(path, bytes)) {
    return false;
  }
  if (exists && !platform::may_write(path, st)) throw FileError("文件是只读的（没有写入权限）");
  fs::path tmp;
  File guard = create_temp(path, "", tmp);
  auto abandon = [&](int err) {
    (void)guard.close();
    platform::remove_file(tmp);
    fail(path, err);
  };
  // Owner and group first: changing them may clear set-id bits that the mode then restores.
  if (exists) guard.set_owner(st.uid, st.gid);
  const unsigned mode = forced_mode >= 0 ? static_cast<unsigned>(forced_mode)
                        : exists        ? st.mode
                                        : platform::new_file_mode();
  if (int e = guard.set_mode(mode)) abandon(e);
  if (int e = guard.write_all(bytes.data(), bytes.size())) abandon(e);
  if (int e = guard.close()) abandon(e);
  if (int e = platform::rename_replace(tmp, path)) abandon(e);
  return true;
}

BackupOutcome make_backup(const fs::path& given) {
  BackupOutcome out;
  out.path = platform::path_to_utf8(given) + ".bak";
  const fs::path bak = platform::path_from_utf8(out.path);
  const fs::path path = follow_link(given);
  try {
    // Always a copy: even a .bak that is already a second name of this file
    // becomes a file of its own, so later changes to one never reach the other.
    install_backup(copy_to_temp(path, bak), bak);
    out.ok = true;
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

BackupOutcome replace_with_backup(const fs::path& given, std::string_view bytes) {
  BackupOutcome out;
  out.path = platform::path_to_utf8(given) + ".bak";
  const fs::path bak = platform::path_from_utf8(out.path);
  const fs::path path = follow_link(given);
  FileStatus st;
  if (int e = platform::stat_path(path, st)) fail(path, e);
  if (st.kind != FileKind::Regular) fail(path, EISDIR);
  if (file_holds(path, bytes)) {
    // Nothing to change: the file and the backup of the last real change stay.
    out.ok = true;
    out.written = false;
    return out;
  }
  if (!platform::may_write(path, st)) throw FileError("文件是只读的（没有写入权限）");
  // The current file becomes the backup under a second name (no copy, same
  // bytes and time); the new content then replaces the file by rename, so
  // the backup ends as the only name of the old content. A file with other
  // names is copied instead: it must keep sharing its content with them.
  bool linked = false;
  try {
    if (same_file(path, bak)) {
      // Left by an interrupted save: the .bak already names this content.
      linked = true;
    } else if (st.nlink == 1) {
      fs::path tmp = temp_name_for(bak, ".bak");
      if (platform::hard_link(path, tmp) == 0) {
        install_backup(tmp, bak);
        linked = true;
      }
    }
    if (!linked) install_backup(copy_to_temp(path, bak), bak);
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
        install_backup(copy_to_temp(path, bak), bak);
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
  if (int err = platform::rename_no_replace(tmp, to)) {
    platform::remove_file(tmp);
    fail(to, err);
  }
}

void replace_with_copy(const fs::path& from, const fs::path& given) {
  const fs::path to = follow_link(given);
  fs::path tmp = copy_to_temp(from, to);
  if (int err = platform::rename_replace(tmp, to)) {
    platform::remove_file(tmp);
    fail(to, err);
  }
}

fs::path copy_beside(const fs::path& from, const fs::path& to) { return copy_to_temp(from, follow_link(to)); }

void install_copy(const fs::path& tmp, const fs::path& given) {
  const fs::path to = follow_link(given);
  if (int err = platform::rename_replace(tmp, to)) {
    platform::remove_file(tmp);
    fail(to, err);
  }
}

std::optional<FileInfo> stat_file(const fs::path& path) {
  FileStatus st;
  if (platform::stat_path(path, st) != 0) return std::nullopt;
  FileInfo info;
  info.mode = st.mode;
  info.nlink = st.nlink;
  info.size = st.size;
  info.mtime_ns = st.mtime_ns;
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
    const std::string name = platform::path_to_utf8(it->path().filename());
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
  const std::string name = platform::path_to_utf8(file.filename());
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = platform::path_to_utf8(it->path().filename());
    std::string_view rest;
    for (const std::string& prefix : {"." + name + ".lzk-", "." + name + ".bak.lzk.bak-"}) {
      if (n.starts_with(prefix) && n.ends_with(".tmp")) rest = std::string_view(n).substr(prefix.size());
    }
    if (rest.empty()) continue;
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    const std::string pid_text(rest.substr(0, dash));
    if (pid_text.find_first_not_of("0123456789") != std::string::npos || pid_text.size() > 9) continue;
    if (platform::process_may_run(std::stol(pid_text))) continue;  // still being written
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
  if (fd_ >= 0) (void)File::adopt_handle(fd_).close();  // closing drops the lock
  fd_ = -1;
}

bool FolderLock::acquire(const fs::path& dir, int wait_ms, std::string& why) {
  release();
  int err = 0;
  File f = File::open_folder_for_lock(dir, err);
  if (!f.valid()) {
    why = "无法打开目录 " + platform::path_to_utf8(dir) + "：" + describe_errno(err);
    return false;
  }
  for (int waited = 0;; waited += 50) {
    const int e = f.try_lock();
    if (e == 0) {
      fd_ = f.release_handle();
      return true;
    }
    if (e != EWOULDBLOCK) {
      why = "无法锁定目录 " + platform::path_to_utf8(dir) + "：" + describe_errno(e);
      return false;
    }
    if (waited >= wait_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = FOLDER_BUSY_MSG;
  return false;
}

void sync_to_disk(const fs::path& path) { platform::sync_path(path); }

}  // namespace lzk
