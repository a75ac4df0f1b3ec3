#include "base/app_dir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace lzk {
namespace fs = std::filesystem;

namespace {
std::mutex g_dir_mu;  // guards g_exe_dir
std::string g_exe_dir;
}  // namespace

void init_base_dir(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0) exe = fs::absolute(argv0, ec);
  std::lock_guard<std::mutex> lock(g_dir_mu);
  g_exe_dir = exe.parent_path().string();
}

std::string base_dir() {
  if (const char* home = std::getenv("LANZHOU_HOME"); home && *home) return home;
  return base_dir_of_executable();
}

std::string base_dir_of_executable() {
  std::lock_guard<std::mutex> lock(g_dir_mu);
  if (g_exe_dir.empty()) {
    std::error_code ec;
    g_exe_dir = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
    if (ec) g_exe_dir = ".";
  }
  return g_exe_dir;
}

}  // namespace lzk
