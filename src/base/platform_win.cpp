// The platform layer on Windows (see platform.h). Every name is passed to the
// wide ("W") functions, so Chinese file names do not depend on the code page.
#include "base/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "base/elf_info.h"
#include "base/process.h"
#include "base/text_io.h"

namespace lzk::platform {

// ---- paths -------------------------------------------------------------------
fs::path path_from_utf8(std::string_view utf8) {
  // char8_t makes fs::path decode the bytes as UTF-8; plain char would be read in the system's
  // code page.
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const fs::path& path) {
  // u8string gives UTF-8 whatever the code page, where string() would convert to that page and
  // could fail on or lose characters.
  const std::u8string u = path.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

std::string path_to_utf8_generic(const fs::path& path) {
  const std::u8string u = path.generic_u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

namespace {

// A negative n measures up to the terminating zero; a given n allows text without one. A null
// pointer or zero length returns early, as the conversion call treats a zero count as an error.
std::string narrow(const wchar_t* w, int n = -1) {
  if (!w) return {};
  if (n < 0) n = static_cast<int>(wcslen(w));
  if (n == 0) return {};
  // The first call only reports the size needed, the second converts. With an explicit n no
  // terminator is counted: one Chinese character such as 中 is one wchar_t and gives len 3.
  int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), len, nullptr, nullptr);
  return out;
}

// The reverse of narrow, with the same two calls. With flags 0, malformed bytes become replacement
// characters instead of making the conversion fail.
std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  int len = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), len);
  return out;
}

// The nearest errno value of a Windows error, so describe_errno words it.
int errno_of(DWORD e) {
  switch (e) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    // The same code try_lock and in_use return for a held file, so callers need to test just one
    // value for "busy".
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOTSUP;
    // Errors without a close counterpart are reported as a general input/output error, so a
    // failure never turns into 0 here.
    default:
      return EIO;
  }
}

// Must be read straight after the failing call, since a further Windows call may replace the error
// code.
int last_errno() { return errno_of(GetLastError()); }

constexpr int64_t kEpochDiff100ns = 116444736000000000LL;  // 1601-01-01 to 1970-01-01

// A FILETIME counts 100 ns steps. A value 10,000,000 above the offset is one second after 1970 and
// gives 1,000,000,000.
int64_t ns_of(const FILETIME& ft) {
  const int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (v - kEpochDiff100ns) * 100;
}

FILETIME filetime_of(int64_t ns) {
  // The division drops what is finer than one step: 1234567890 ns is stored as 12345678 steps and
  // reads back as 1234567800.
  const int64_t v = ns / 100 + kEpochDiff100ns;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v & 0xffffffff);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

void fill(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& out, bool as_link) {
  const DWORD a = info.dwFileAttributes;
  // The link test comes first because a link to a folder carries the directory attribute as well.
  // With as_link false, a reparse point falls through to the kind its other attributes give.
  out.kind = as_link && (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::Link
             : (a & FILE_ATTRIBUTE_DIRECTORY)              ? FileKind::Directory
             : (a & FILE_ATTRIBUTE_DEVICE)                 ? FileKind::Other
                                                           : FileKind::Regular;
  // The read-only attribute is the only source of these bits: files get 0444 or 0666, and folders,
  // with 0111 added, 0555 or 0777.
  out.mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (a & FILE_ATTRIBUTE_DIRECTORY) out.mode |= 0111;
  out.nlink = info.nNumberOfLinks;
  out.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.mtime_ns = ns_of(info.ftLastWriteTime);
  // This is the creation time, whereas on Linux the field holds the last change of status, so it
  // does not move when the file's attributes change.
  out.ctime_ns = ns_of(info.ftCreationTime);
  out.device = info.dwVolumeSerialNumber;
  // The file index is unique only within one volume, so two files are the same when both inode and
  // device agree.
  out.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.uid = out.gid = 0;
}

// Sharing deletion too lets others rename or remove a file while it is open here, as Linux allows.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Folders opened by open_folder: their paths, by number.
std::mutex g_folders_mu;
// The index is the number open_folder returns. A closed folder leaves an empty slot, because
// erasing it would shift the numbers still in use. Access needs g_folders_mu.
std::vector<std::optional<fs::path>> g_folders;

// Returns a copy made under the lock, as another thread's open_folder may reallocate the vector. A
// number out of range or closed gives an empty path.
fs::path folder_path(int dir) {
  std::lock_guard<std::mutex> g(g_folders_mu);
  if (dir < 0 || static_cast<size_t>(dir) >= g_folders.size() || !g_folders[static_cast<size_t>(dir)]) return {};
  return *g_folders[static_cast<size_t>(dir)];
}

// Does by path what openat does on Linux: an absolute name ignores dir, and a relative one is
// joined to the folder stored under that number.
fs::path at(int dir, const char* name) {
  fs::path p = path_from_utf8(name);
  if (dir == kWorkingDir || p.is_absolute()) return p;
  return folder_path(dir) / p;
}

}  // namespace

// ---- what a name stands for -------------------------------------------------
int stat_path(const fs::path& path, FileStatus& out, bool follow) {
  // Asking only for attributes needs less access than reading. FILE_FLAG_BACKUP_SEMANTICS is
  // required for a folder to be opened at all, and FILE_FLAG_OPEN_REPARSE_POINT opens a link
  // itself instead of its target.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_errno();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info);
  // Taken before CloseHandle, which could replace the error code. out is written only on success.
  const int err = ok ? 0 : last_errno();
  CloseHandle(h);
  if (ok) fill(info, out, !follow);
  return err;
}

// Judged from the mode alone, which fill derives from the read-only attribute; the path is not
// consulted.
bool may_write(const fs::path&, const FileStatus& st) { return (st.mode & 0222) != 0; }
unsigned new_file_mode() { return 0666; }
// Matches the zero owner and group fill reports, so a comparison of a file's owner with this user
// finds them equal.
unsigned user_id() { return 0; }
unsigned group_id() { return 0; }

// ---- folders as handles -------------------------------------------------------
int open_folder(const fs::path& dir, int& err) {
  FileStatus st;
  err = stat_path(dir, st);
  if (err == 0 && st.kind != FileKind::Directory) err = ENOTDIR;
  if (err) return -1;
  std::error_code ec;
  // Stored as an absolute path, so a later change of the working folder does not alter what the
  // number refers to. If that fails, the path is kept as given.
  fs::path full = fs::absolute(dir, ec);
  std::lock_guard<std::mutex> g(g_folders_mu);
  // The first free slot is reused: with 0, 1 and 2 handed out and 1 closed, the next folder
  // becomes 1. A number must therefore not be used after close_folder.
  for (size_t i = 0; i < g_folders.size(); ++i) {
    if (!g_folders[i]) {
      g_folders[i] = ec ? dir : full;
      return static_cast<int>(i);
    }
  }
  g_folders.emplace_back(ec ? dir : full);
  return static_cast<int>(g_folders.size() - 1);
}

// Empties the slot but keeps its place. -1 from a failed open_folder and numbers out of range are
// ignored.
void close_folder(int dir) {
  std::lock_guard<std::mutex> g(g_folders_mu);
  if (dir >= 0 && static_cast<size_t>(dir) < g_folders.size()) g_folders[static_cast<size_t>(dir)].reset();
}

// ---- open files ---------------------------------------------------------------
namespace {
// h_ stores the handle as an integer. INVALID_HANDLE_VALUE converts to -1, the value close takes
// as nothing open.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t I(HANDLE h) { return reinterpret_cast<intptr_t>(h); }
}  // namespace

File::~File() { (void)close(); }

// Releases the current handle first, then takes the other and leaves -1 behind, so that exactly
// one File closes it. Without the self-check, a self-move would close the handle and lose it.
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    (void)close();
    h_ = o.h_;
    o.h_ = -1;
  }
  return *this;
}

File File::open_read(const fs::path& path, int& err, bool no_follow) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = last_errno();
    // A folder cannot be opened as a file: say so rather than "no access".
    FileStatus st;
    if (err == EACCES && stat_path(path, st) == 0 && st.kind == FileKind::Directory) err = EISDIR;
    return File();
  }
  // From here the File owns the handle, so the early return below closes it too.
  File f(I(h));
  // The flag opens the link itself rather than refusing it, so the refusal is made here by hand,
  // with the ELOOP that O_NOFOLLOW gives on Linux.
  if (no_follow) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      err = ELOOP;
      return File();
    }
  }
  err = 0;
  return f;
}

// There is no open relative to a folder handle here: the number is turned back into a path, so a
// folder renamed since open_folder is not found under its new name.
File File::open_read_at(int dir, const char* name, int& err, bool no_follow) {
  return open_read(at(dir, name), err, no_follow);
}

// CREATE_NEW fails when the name exists, which errno_of turns into EEXIST. Read access is
// requested as well, so the new file can be read back through the same File.
File File::create_new(const fs::path& path, int& err) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  err = h == INVALID_HANDLE_VALUE ? last_errno() : 0;
  return h == INVALID_HANDLE_VALUE ? File() : File(I(h));
}

// OPEN_ALWAYS opens an existing file without truncating it and creates a missing one. As on Linux,
// the lock itself is taken only by try_lock.
File File::open_lock(const fs::path& path, int& err) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  err = h == INVALID_HANDLE_VALUE ? last_errno() : 0;
  return h == INVALID_HANDLE_VALUE ? File() : File(I(h));
}

File File::open_folder_for_lock(const fs::path& dir, int& err) {
  // A folder cannot be locked itself here: its lock is a file in the
  // temporary folder named after the folder's full path, so none is left in it.
  FileStatus st;
  err = stat_path(dir, st);
  if (err == 0 && st.kind != FileKind::Directory) err = ENOTDIR;
  if (err) return File();
  std::error_code ec;
  // Different spellings of one folder must lead to the same lock file, so relative parts, dots and
  // links are resolved first, and case and separators are evened out below.
  fs::path full = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  std::wstring key = full.wstring();
  // Windows names ignore case and accept both slashes: "C:/Data" and "c:\data" both become
  // "c:\data".
  for (auto& c : key) {
    if (c == L'/') c = L'\\';
    c = static_cast<wchar_t>(towlower(c));
  }
  while (key.size() > 3 && key.back() == L'\\') key.pop_back();
  // Condenses the path to a 64-bit number of fixed length, since a path cannot itself be a file
  // name. Unsigned overflow wraps by definition. Every program sharing the lock must compute it
  // alike, so changing the constants or the key's form would split the lock in two.
  uint64_t h = 1469598103934665603ull;
  for (wchar_t c : key) {
    h ^= static_cast<uint64_t>(c);
    h *= 1099511628211ull;
  }
  wchar_t tmp[MAX_PATH + 1];
  // n is the length without the terminator, which is why the string is built with an explicit
  // count.
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  fs::path locks = fs::path(std::wstring(tmp, n)) / L"lanzhoukit-folder-locks";
  // The error is not looked at here: if the folder cannot be made, open_lock fails below and
  // reports it.
  fs::create_directories(locks, ec);
  // Sixteen digits, padded with zeros, and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return open_lock(locks / path_from_utf8(std::string(hex) + ".lock"), err);
}

long File::read(void* buf, size_t n, int& err) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count and long has 32 bits on Windows, so one call is capped at 1 GiB.
  // Callers must expect short reads anyway.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (!ReadFile(H(h_), buf, want, &got, nullptr)) {
    const DWORD e = GetLastError();
    // A pipe whose writer has closed reports an error here; it is turned into the 0 that marks the
    // end of data on Linux.
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) {
      err = 0;
      return 0;
    }
    err = errno_of(e);
    return -1;
  }
  err = 0;
  return static_cast<long>(got);
}

int File::write_all(const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < n) {
    DWORD put = 0;
    // Capped for the 32-bit count: 2.5 GiB goes out as 1, 1 and 0.5 GiB. put may be smaller than
    // want, and the loop then continues from there.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!WriteFile(H(h_), p + done, want, &put, nullptr)) return last_errno();
    done += put;
  }
  return 0;
}

int File::status(FileStatus& out) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(H(h_), &info)) return last_errno();
  // as_link is false, so an open file is described by its contents' kind and not as a link.
  fill(info, out, false);
  return 0;
}

// Only the write bits matter: 0644 clears the read-only attribute and 0444 sets it. Execute bits
// and the split between owner and others have no effect.
int File::set_mode(unsigned mode) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(H(h_), FileBasicInfo, &info, sizeof info)) return last_errno();
  DWORD a = info.FileAttributes;
  a = (mode & 0222) ? (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) : (a | FILE_ATTRIBUTE_READONLY);
  // Zero would mean "leave the attributes as they are", so removing the last attribute has to be
  // written as FILE_ATTRIBUTE_NORMAL.
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  if (a == info.FileAttributes) return 0;
  info.FileAttributes = a;
  // info still carries the times read above, so writing it back leaves them as they were.
  return SetFileInformationByHandle(H(h_), FileBasicInfo, &info, sizeof info) ? 0 : last_errno();
}

void File::set_owner(unsigned, unsigned) {}

// Takes the time from like and does not open the path. The modification time also serves as access
// time, and the null pointer leaves the creation time alone.
int File::set_times_like(const FileStatus& like, const fs::path&) {
  const FILETIME m = filetime_of(like.mtime_ns);
  return SetFileTime(H(h_), nullptr, &m, &m) ? 0 : last_errno();
}

// Rewinds both files itself, so their positions on entry do not matter. It copies at most size
// bytes and finally cuts the target to what was copied.
int File::copy_from(File& in, uint64_t size) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(H(in.h_), zero, nullptr, FILE_BEGIN) || !SetFilePointerEx(H(h_), zero, nullptr, FILE_BEGIN)) {
    return last_errno();
  }
  std::string buf(65536, '\0');
  uint64_t left = size;
  while (left > 0) {
    int err = 0;
    // Asking for no more than left keeps bytes added to a growing source out of the copy.
    long r = in.read(buf.data(), static_cast<size_t>(std::min<uint64_t>(left, buf.size())), err);
    if (r < 0) return err;
    if (r == 0) break;
    if (int e = write_all(buf.data(), static_cast<size_t>(r))) return e;
    left -= static_cast<uint64_t>(r);
  }
  LARGE_INTEGER end{};
  // If the source ends early, left stays above zero: size 100000 with 70000 bytes read gives an
  // end of 70000.
  end.QuadPart = static_cast<LONGLONG>(size - left);
  // SetEndOfFile cuts at the current position, so the pointer has to be moved there first.
  if (!SetFilePointerEx(H(h_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(H(h_))) return last_errno();
  return 0;
}

// FlushFileBuffers needs a handle with write access, so this fails for a File from open_read.
int File::sync() { return FlushFileBuffers(H(h_)) ? 0 : last_errno(); }

// _O_BINARY stops the C runtime from changing line ends, and _O_NOINHERIT keeps started programs
// from receiving the descriptor. It is a C runtime number, so it must go back through
// close_descriptor, not CloseHandle.
int open_descriptor_read(const fs::path& path) { return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

void close_descriptor(int fd) { _close(fd); }

void sync_path(const fs::path& path) {
  // Write access is what FlushFileBuffers demands. A path that cannot be opened so, such as a
  // folder, is passed over silently.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(h);
  CloseHandle(h);
}

int File::try_lock() {
  // The zeroed structure gives offset 0, and the two MAXDWORD halves the largest length, so the
  // lock spans the whole file, even an empty one.
  OVERLAPPED ov{};
  if (LockFileEx(H(h_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) return 0;
  const DWORD e = GetLastError();
  // Both codes can mean that another handle holds the range; they become the one value for "busy".
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? EWOULDBLOCK : errno_of(e);
}

int File::close() {
  // Only -1 means closed: a handle is an opaque value, so its sign is not tested. h_ is reset
  // before CloseHandle, so the destructor does not close it again.
  if (h_ == -1) return 0;
  HANDLE h = H(h_);
  h_ = -1;
  return CloseHandle(h) ? 0 : last_errno();  // closing also drops a lock
}

// ---- names --------------------------------------------------------------------
namespace {
// Another program has the file open without letting it be deleted (an editor
// holding it), or holds a lock on it: EWOULDBLOCK, and it is not replaced
// under that program. 0 when it is free or absent.
int in_use(const fs::path& path) {
  // Asking for DELETE access is the test itself: it collides with an opener that did not share
  // deletion and gives a sharing violation.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Other failures, such as a missing file, count as free; the caller's own operation then reports
  // whatever is wrong.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : 0;
  OVERLAPPED whole{};
  int err = 0;
  // Getting the lock shows that nobody else holds one on the file, so it is released at once.
  // Failing immediately keeps the test from waiting.
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  } else {
    err = EWOULDBLOCK;
  }
  CloseHandle(h);
  return err;
}
}  // namespace

int rename_replace(const fs::path& from, const fs::path& to) {
  if (int err = in_use(to)) return err;
  // MOVEFILE_WRITE_THROUGH returns only when the move has reached the disk. Copying is not
  // allowed, so a move to another volume fails with EXDEV, like rename on Linux.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : last_errno();
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail, which reaches the
  // caller as EEXIST.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : last_errno();
}

int hard_link(const fs::path& from, const fs::path& to) {
  // A second name of a file that another program holds could not be removed
  // again while it holds it: no link then (the caller copies instead).
  if (int err = in_use(from)) return err;
  // CreateHardLinkW takes the new name first, the reverse of this function's order.
  return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? 0 : last_errno();
}

int remove_file(const fs::path& path) { return DeleteFileW(path.c_str()) ? 0 : last_errno(); }

int set_private_folder(const fs::path&) { return 0; }  // a user's own folders are private already

int list_folder(const fs::path& dir, const std::function<void(std::string_view name, bool regular)>& each) {
  // An empty path becomes "."; otherwise the pattern would be "\*" and list the root of the drive.
  const std::wstring pattern = (dir.empty() ? fs::path(L".") : dir).wstring() + L"\\*";
  WIN32_FIND_DATAW fd;
  // FindExInfoBasic leaves out the short names, and the large fetch reads more entries per
  // request, which helps with big folders.
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Finding nothing is an empty listing, not an error. It occurs in an empty drive root, which
    // has no "." entry.
    return e == ERROR_FILE_NOT_FOUND ? 0 : errno_of(e);
  }
  int err = 0;
  do {
    const std::wstring_view name(fd.cFileName);
    // In a do loop, continue goes to the condition, so FindNextFileW still advances to the next
    // entry.
    if (name == L"." || name == L"..") continue;
    bool regular = !(fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    const std::string utf8 = narrow(fd.cFileName);
    // The attributes describe the link itself, so its target decides. If the target cannot be
    // reached, the entry counts as not regular.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      FileStatus st;  // follows links, like a plain stat
      regular = stat_path(dir / fs::path(fd.cFileName), st) == 0 && st.kind == FileKind::Regular;
    }
    each(utf8, regular);
  } while (FindNextFileW(h, &fd));
  // The loop ends on any failure of FindNextFileW. Its code must be read before FindClose, which
  // could replace it.
  if (GetLastError() != ERROR_NO_MORE_FILES) err = last_errno();
  FindClose(h);
  return err;
}

// ---- processes, time ------------------------------------------------------------
long process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_may_run(long pid) {
  if (pid == process_id()) return true;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Only this code means there is no such process. Others, such as denied access, are taken as a
  // process that may run.
  if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  // A finished process can still be opened while somebody holds a handle to it, so the exit code
  // is checked too. If the code cannot be read, the answer stays on the cautious side.
  const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

std::tm local_time(std::time_t t) {
  std::tm tm{};
  const __time64_t t64 = t;
  // A time the runtime cannot convert gives an all-zero tm instead of half-filled fields.
  if (_localtime64_s(&tm, &t64) != 0) tm = std::tm{};
  return tm;
}

std::time_t utc_seconds(std::tm tm) { return static_cast<std::time_t>(_mkgmtime64(&tm)); }

// ---- modules ------------------------------------------------------------------
std::string module_file_name(std::string_view stem) { return std::string(stem) + ".dll"; }

// "z" and 1 give "libz-1.dll".
std::string system_library_name(std::string_view name, int major) {
  return "lib" + std::string(name) + "-" + std::to_string(major) + ".dll";
}

Module Module::load(const std::string& path, std::string& why) {
  Module m;
  HMODULE h = LoadLibraryW(wide(path).c_str());
  if (!h) {
    // Saved at once, because the calls that look up the text can change the error code.
    const DWORD e = GetLastError();
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // text, hence the cast of a pointer to a pointer. LocalFree must release it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   e, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    why = text ? narrow(text) : "";
    if (text) LocalFree(text);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
    // Some codes have no system text; the number is then given, so why is not empty after a failed
    // load.
    if (why.empty()) why = "错误代码 " + std::to_string(e);
  }
  m.h_ = reinterpret_cast<void*>(h);
  return m;
}

void* Module::symbol(const char* name) const {
  if (!h_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(h_), name));
}

// ---- network ------------------------------------------------------------------
std::string tcp_connect_error(const std::string& host, int port, int timeout_s) {
  // Winsock must be started before getaddrinfo. The static does so once even with several threads,
  // and it stays started for the life of the process.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return "网络初始化失败";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
  if (gai != 0 || !res) return "无法解析主机名";
  std::string why = "无法连接";
  // Shared by all addresses, so several dead ones do not multiply the waiting time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (addrinfo* a = res; a; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    int rc = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
    // A non-blocking connect under way reports WSAEWOULDBLOCK here, where Linux says EINPROGRESS.
    if (rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // select signals a successful connect in the write set but a failed one in the exception
      // set. Watching only the first would turn a refusal into a timeout.
      fd_set w, e;
      FD_ZERO(&w);
      FD_ZERO(&e);
      FD_SET(s, &w);
      FD_SET(s, &e);
      // Splits milliseconds into seconds and microseconds: 2500 becomes 2 and 500000.
      timeval tv{static_cast<long>(left.count() / 1000), static_cast<long>((left.count() % 1000) * 1000)};
      // An expired deadline skips the call and counts as a timeout. Windows ignores the first
      // argument.
      int n = left.count() > 0 ? select(0, nullptr, &w, &e, &tv) : 0;
      if (n > 0) {
        int err = 0;
        int len = sizeof err;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
        // Success needs both no pending error and a writable socket.
        rc = err == 0 && FD_ISSET(s, &w) ? 0 : -1;
        if (rc != 0) why = err == WSAECONNREFUSED ? "连接被拒绝" : "无法连接（错误代码 " + std::to_string(err) + "）";
      } else {
        why = "连接超时";
        rc = -1;
      }
    } else if (rc != 0) {
      const int err = WSAGetLastError();
      why = err == WSAECONNREFUSED ? "连接被拒绝" : "无法连接（错误代码 " + std::to_string(err) + "）";
    }
    closesocket(s);
    if (rc == 0) {
      freeaddrinfo(res);
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  freeaddrinfo(res);
  return why;
}

// ---- console and user -------------------------------------------------------------
void prepare_console() {
  // Text in this program is UTF-8, so both console directions are switched to it; otherwise
  // Chinese output would be shown in the old code page.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // The program's output is the same bytes as on Linux (no CR added to LF).
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool input_is_terminal() {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or pipe, so its success shows that input comes from a console.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

EchoOff::EchoOff() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return;
  // The full mode is kept so that the destructor restores exactly what was there. It does so only
  // if active_ shows that the change took effect.
  saved_ = mode;
  active_ = SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

EchoOff::~EchoOff() {
  if (active_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(saved_));
}

namespace {
std::string env_utf8(const wchar_t* name) {
  // The wide variant avoids the code page, in which a user name with other characters could be
  // damaged. An unset variable gives an empty string.
  const wchar_t* v = _wgetenv(name);
  return v ? narrow(v) : std::string();
}
}  // namespace

std::string home_folder() { return env_utf8(L"USERPROFILE"); }

fs::path executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut, so only a smaller one is accepted.
    // Otherwise the buffer doubles: 260, 520, 1040.
    if (n < buf.size()) {
      buf.resize(n);
      return fs::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  // n goes in as the capacity and comes back as the length without the terminator.
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &n) ? narrow(name, static_cast<int>(n)) : std::string();
}

std::string login_name() {
  wchar_t name[256];
  DWORD n = 256;
  // Unlike GetComputerNameW, this count includes the terminator: "abc" gives 4, so one is taken
  // off. An empty name falls through to the variable.
  if (GetUserNameW(name, &n) && n > 1) return narrow(name, static_cast<int>(n - 1));
  return env_utf8(L"USERNAME");
}

fs::path config_home() {
  // XDG_CONFIG_HOME where it is set (tests keep their keys apart so), else the roaming application data.
  if (const std::string xdg = env_utf8(L"XDG_CONFIG_HOME"); !xdg.empty()) return path_from_utf8(xdg);
  if (const std::string app = env_utf8(L"APPDATA"); !app.empty()) return path_from_utf8(app);
  return path_from_utf8(home_folder()) / "AppData" / "Roaming";
}

// ---- starting programs ----------------------------------------------------------------
namespace {
// One argument as the C runtime's parser reads it back: quotes around it when
// it has blanks or quotes, a quote escaped, and the backslashes before a quote
// (or before the closing one) doubled.
void append_argument(std::wstring& line, const std::string& arg) {
  const std::wstring a = wide(arg);
  if (!line.empty()) line += L' ';
  // Plain arguments are copied unchanged. An empty one must be quoted, or it would vanish and
  // shift those after it.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += a;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : a) {
    // Backslashes are only counted here, since how many to write depends on the character that
    // follows.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, two backslashes become 2 * 2 + 1 = 5: two escaped pairs and one that escapes
    // the quote. Before any other character the count is written unchanged.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The first element is the program's own name, which the started program sees as argument zero.
std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& a : argv) append_argument(line, a);
  return line;
}
}  // namespace

std::string find_program(const std::string& name) {
  wchar_t found[MAX_PATH + 1];
  // ".exe" is added only when the name has no extension. If the buffer is too small, the result is
  // the size needed, so a value above MAX_PATH counts as not found.
  DWORD n = SearchPathW(nullptr, wide(name).c_str(), L".exe", MAX_PATH + 1, found, nullptr);
  return n > 0 && n <= MAX_PATH ? narrow(found, static_cast<int>(n)) : std::string();
}

// Empty means the program was started; input_taken says separately whether all of input was
// written to its standard input.
std::string start_detached(const std::vector<std::string>& argv, const std::string& input, bool& input_taken) {
  input_taken = false;
  std::wstring line = command_line(argv);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return "无法创建管道";
  // sa makes both pipe ends inheritable. If the program inherited the write end, it would hold its
  // own input open and never see the end of it.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read_end;
  si.hStdOutput = INVALID_HANDLE_VALUE;
  si.hStdError = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may modify the command line, so it gets the string's own buffer. Handle
  // inheritance must be on for the pipe to reach the program.
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                                 nullptr, nullptr, &si, &pi);
  // With this process's copy closed, the program holds the reading end, so the write below fails
  // if it exits early instead of waiting for a reader.
  CloseHandle(read_end);
  if (!ok) {
    CloseHandle(write_end);
    return "无法创建进程";
  }
  // Closing these handles does not affect the program; it runs on unobserved.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  DWORD put = 0;
  input_taken = WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &put, nullptr) &&
                put == input.size();
  // Closing the last write end is what gives the program its end of input.
  CloseHandle(write_end);
  return {};
}

}  // namespace lzk::platform

// ---- base/elf_info.h on Windows -----------------------------------------------------------
// Windows' modules are PE files: none is read as ELF, as for any file that is
// not ELF on Linux (the loader then says what is wrong with it).
namespace lzk {
bool elf_needed_libraries(const std::string&, std::vector<std::string>& needed, std::string& why) {
  needed.clear();
  why = "不是 ELF 文件（Windows 的组件是 PE 文件）";
  return false;
}
}  // namespace lzk

// ---- base/process.h on Windows ------------------------------------------------------------
// (process.cpp is the POSIX one.) The self-update starts its launcher and the
// new version's self-check through these.
namespace lzk {
using platform::command_line;
using platform::wide;

namespace {
// Measured on a steady clock, so setting the system time does not stretch or cut a timeout. Only
// differences have a meaning.
long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads the last error itself, so it must be called before any CloseHandle or other Windows call;
// the callers below keep to that order.
std::string cannot_start(const std::string& program) {
  return "无法启动 " + program + "：" + describe_errno(platform::errno_of(GetLastError()));
}

// Standard input from NUL, inheritable.
HANDLE null_input() {
  // The result may be INVALID_HANDLE_VALUE, so callers test it before closing.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

std::vector<std::string> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
}  // namespace

int current_pid() { return static_cast<int>(GetCurrentProcessId()); }

bool process_alive(int pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A refusal proves that the process exists; other errors are taken as no such process.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
  // A process handle becomes signaled when the process ends, so a zero wait that times out means
  // it still runs.
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

bool wait_process_gone(int pid, int timeout_ms) {
  if (pid <= 0) return true;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Without a handle there is nothing to wait on, so the answer is immediate: true if the process
  // is gone, false if it exists but may not be opened.
  if (!h) return !process_alive(pid);
  // Negative times become 0. Cast unchanged, -1 would be INFINITE and the wait could last forever.
  const bool gone = WaitForSingleObject(h, static_cast<DWORD>(std::max(timeout_ms, 0))) == WAIT_OBJECT_0;
  CloseHandle(h);
  return gone;
}

// Returns the new process's id, the number process_alive and wait_process_gone take, or -1 with
// why set.
int spawn_detached(const std::string& program, const std::vector<std::string>& args, const std::string& log_path,
                   std::string& why) {
  std::wstring line = command_line(argv_of(program, args));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in = null_input();
  // With only append access, output is added at the end of the log and earlier text stays. One
  // handle serves both output streams, and an empty log_path discards them.
  HANDLE out = CreateFileW(log_path.empty() ? L"NUL" : wide(log_path).c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                 DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi);
  // Comes before the handles are closed, as cannot_start reads the last error.
  if (!ok) why = cannot_start(program);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!ok) return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(pi.dwProcessId);
}

// Three outcomes: not started, with why set; started and timed_out; or started with an exit_code.
// Standard output and error are merged in output, up to output_limit bytes.
RunOutcome run_program(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
                       size_t output_limit) {
  RunOutcome r;
  std::wstring line = command_line(argv_of(program, args));
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
    r.why = cannot_start(program);
    return r;
  }
  // The program gets the writing end only; the reading end stays with this process.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = null_input();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &si, &pi);
  if (!ok) r.why = cannot_start(program);
  // This copy must go, or the pipe would keep a writer after the program exits and the loop below
  // would run until the timeout.
  CloseHandle(write_end);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (!ok) {
    CloseHandle(read_end);
    return r;
  }
  CloseHandle(pi.hThread);
  r.started = true;
  // One deadline covers both reading the output and waiting for the exit.
  const long long end = now_ms() + timeout_ms;
  char buf[4096];
  // Polls the pipe (an anonymous pipe cannot be waited on with a time limit).
  for (;;) {
    // Tested on every turn, so a program that writes without pause is stopped as well.
    if (now_ms() >= end) {
      r.timed_out = true;
      break;
    }
    DWORD avail = 0;
    if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &avail, nullptr)) break;  // the program closed its end
    if (avail == 0) {
      Sleep(10);
      continue;
    }
    DWORD n = 0;
    // Asks for no more than is already waiting, so ReadFile does not block past the deadline.
    if (!ReadFile(read_end, buf, std::min<DWORD>(avail, sizeof buf), &n, nullptr) || n == 0) break;
    // With a limit of 5000 and 4096 bytes held, room is 904. Anything beyond is still read and
    // dropped, because a full pipe would block the program.
    const size_t room = output_limit > r.output.size() ? output_limit - r.output.size() : 0;
    r.output.append(buf, std::min<size_t>(room, n));
  }
  CloseHandle(read_end);
  if (!r.timed_out) {
    // A program can close its output and keep running, so its end is awaited separately with the
    // time that remains.
    const long long left = std::max(0LL, end - now_ms());
    r.timed_out = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(left)) != WAIT_OBJECT_0;
  }
  if (r.timed_out) {
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess only starts the ending; after this wait the process is really gone.
    WaitForSingleObject(pi.hProcess, INFINITE);
  } else {
    DWORD code = 0;
    r.exit_code = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
  }
  CloseHandle(pi.hProcess);
  return r;
}

// Windows cannot replace a process's program: the new one is started on the
// same console and this process ends with its exit code when it ends.
std::string exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = command_line(argv_of(program, args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Returns only when the start fails. No standard handles are set in si, so the new program uses
  // this one's console, and inheritable handles pass on.
  if (!CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return cannot_start(program);
  }
  CloseHandle(pi.hThread);
  // ExitProcess does not flush the C runtime's buffers, so pending output has to be written out
  // before it.
  std::fflush(stdout);
  std::fflush(stderr);
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Stays 1, a failure, if the program's own code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  ExitProcess(code);
}

}  // namespace lzk
