#include "base/app_dir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "base/platform.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {
std::mutex g_dir_mu;  // guards g_exe_dir
std::string g_exe_dir;
}  // namespace

void init_base_dir(const char* argv0) {
  std::error_code ec;
  fs::path exe = platform::executable_path();
  if (exe.empty() && argv0) exe = fs::absolute(platform::path_from_utf8(argv0), ec);
  std::lock_guard<std::mutex> lock(g_dir_mu);
  g_exe_dir = platform::path_to_utf8(exe.parent_path());
}

std::string base_dir() {
  if (const char* home = std::getenv("LANZHOU_HOME"); home && *home) return home;
  return base_dir_of_executable();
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
