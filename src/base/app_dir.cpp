/*
 * Decides which folder holds the program's state and remembers the answer for the process.
 * base_dir() obeys LANZHOU_HOME on every call; otherwise it combines is_portable_folder() and
 * choose_base_dir() and caches the result under g_dir_mu. init_base_dir() belongs at the start,
 * since it sets the executable's folder and drops the cached answer.
 */
#include "base/app_dir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/platform.h"


namespace lzk {
namespace fs = std::filesystem;

namespace {
std::mutex g_dir_mu;  // guards the two below
std::string g_exe_dir;
std::string g_state_dir;  // base_dir() without LANZHOU_HOME, once decided ("" before)
}  // namespace

void init_base_dir(const char* argv0) {
  std::error_code ec;
  fs::path exe = platform::executable_path();
  // A relative argv[0] is resolved against the current directory, so this must run before the
  // directory changes.
  if (exe.empty() && argv0) exe = fs::absolute(platform::path_from_utf8(argv0), ec);
  std::lock_guard<std::mutex> lock(g_dir_mu);
  g_exe_dir = platform::path_to_utf8(exe.parent_path());
  g_state_dir.clear();
}

std::string choose_base_dir(const std::string& exe_dir, bool portable, const char* lanzhou_home,
                            const char* xdg_data_home, const char* home) {
  // The first match wins. With only HOME=/home/u set and no portable folder, the result is
  // /home/u/.local/share/lanzhoukit.
  if (lanzhou_home && *lanzhou_home) return lanzhou_home;
  if (portable) return exe_dir;
  // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
  if (xdg_data_home && xdg_data_home[0] == '/') return platform::path_to_utf8(platform::path_from_utf8(xdg_data_home) / "lanzhoukit");
  if (home && *home) return platform::path_to_utf8(platform::path_from_utf8(home) / ".local" / "share" / "lanzhoukit");
  return "";
}

bool is_portable_folder(const std::string& exe_dir) {
  std::error_code ec;
  // The marker outranks permissions: a packaged folder is not portable even for a user who may
  // write there.
  if (fs::exists(platform::path_from_utf8(exe_dir) / platform::path_from_utf8(PACKAGE_MARKER), ec)) return false;
  const fs::path dir = platform::path_from_utf8(exe_dir);
  platform::FileStatus st;
  return platform::stat_path(dir, st) == 0 && platform::may_write(dir, st);
}

std::string base_dir() {
  if (const char* home = std::getenv("LANZHOU_HOME"); home && *home) return home;
  // Called before locking, because it takes the same non-recursive mutex and would deadlock under
  // it.
  std::string exe = base_dir_of_executable();
  {
    std::lock_guard<std::mutex> lock(g_dir_mu);
    if (!g_state_dir.empty()) return g_state_dir;
  }
  std::string dir = choose_base_dir(exe, is_portable_folder(exe), nullptr, std::getenv("XDG_DATA_HOME"),
                                    std::getenv("HOME"));
  // Without a home folder the program's own folder is all there is.
  if (dir.empty()) dir = exe;
  if (dir != exe) {
    std::error_code ec;
    fs::create_directories(platform::path_from_utf8(dir), ec);
  }
  std::lock_guard<std::mutex> lock(g_dir_mu);
  g_state_dir = dir;
  return dir;
}

std::string base_dir_of_executable() {
  std::lock_guard<std::mutex> lock(g_dir_mu);
  if (g_exe_dir.empty()) {
    const fs::path exe = platform::executable_path();
    g_exe_dir = exe.empty() ? "." : platform::path_to_utf8(exe.parent_path());
  }
  return g_exe_dir;
}

}  // namespace lzk
