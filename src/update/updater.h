// The self-update of a portable installation: checking the signed manifest,
// downloading and verifying the archive, unpacking it beside the
// installation, and the launcher that swaps the program files while the
// program is not running.
//
// Work folder: <program folder>/.update/ (locked while anything works in
// it): download.part, new/ (the unpacked version), staged.json (its files),
// rollback/ (the replaced program files), journal.json (the launcher's
// step), launcher.log and last.json (how the last update ended).
//
// Only files the archive lists are replaced; everything else in the program
// folder (settings.json, deploy.json, registries, uploads …) is never moved,
// changed or deleted.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "base/result.h"
#include "update/http_get.h"
#include "update/update_manifest.h"

namespace lzk::update {

inline constexpr const char* NOT_CONFIGURED = "未配置自动更新：deploy.json 缺少 update_url 或 update_public_key";
// The executable's name inside the program folder and in an archive.
inline constexpr const char* PROGRAM_FILE = "lanzhoukit";
// How long the new version may take to print its version.
inline constexpr int HEALTH_CHECK_MS = 20000;

struct UpdateSettings {
  std::string url;         // deploy.json update_url
  std::string public_key;  // deploy.json update_public_key
};

// "" when the settings are there and usable; otherwise the Chinese reason
// (NOT_CONFIGURED when either is missing).
std::string settings_problem(const UpdateSettings& s);

// Why this installation cannot update itself ("" when it can): a build
// folder, an installation of the system's package, a folder it cannot write.
std::string refuse_reason(const std::filesystem::path& program_dir);

struct Offer {
  Manifest manifest;
  std::string archive_url;
  std::string current;  // the running version
  bool newer = false;   // the offered version is newer than the running one
};

struct Check {
  Result result;  // !ok: the manifest could not be fetched or failed a check
  Offer offer;
};

// Fetches the manifest and its signature and checks them: signature with
// the configured key, fields, platform. An older or equal version is not a
// failure here (offer.newer is false).
Check check_for_update(const UpdateSettings& s, const std::string& current_version);

struct Prepared {
  Result result;
  Offer offer;
};

// Checks, refuses anything not newer, downloads the archive (at most its
// signed size, reporting progress), verifies size and SHA-256 and unpacks it
// into .update/new/, under the update lock. The new version is asked for its
// version once before anything of the installation is touched.
Prepared prepare_update(const std::filesystem::path& program_dir, const UpdateSettings& s,
                        const std::string& current_version, const Progress& progress);

// Starts .update/new/lanzhoukit as the launcher, which waits for process
// `wait_pid` to end, swaps the files, checks the new version and then starts
// the program (or only exits when `restart` is false). Returns the
// launcher's process id in `count`.
Result start_launcher(const std::filesystem::path& program_dir, const std::string& version, int wait_pid,
                      bool restart);

// The launcher's own entry: `args` are the words after --upgrade-launcher
// (program folder, process to wait for, version, "restart"/"no-restart").
// Messages go to `log`. Returns the exit code.
int run_launcher(const std::vector<std::string>& args, std::ostream& log);

struct Recovery {
  std::string note;           // for the operator ("" when nothing was done)
  bool program_replaced = false;  // the running executable is no longer the folder's: start that one instead
};

// Run at every start: undoes a swap the launcher did not finish (or ends
// one it finished), and removes what an interrupted download left. Does
// nothing while an update holds the lock.
Recovery recover_interrupted(const std::filesystem::path& program_dir);

// How the last update ended ("" when none is recorded).
std::string last_outcome(const std::filesystem::path& program_dir, bool* ok = nullptr);

}  // namespace lzk::update
