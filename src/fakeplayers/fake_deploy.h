// Deploying the fake-player script into a game-server folder, and taking it
// out again: engine and script-folder detection, the two files, the start
// hook in QFunction-0.txt, the deployment note and the backup folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "fakeplayers/fake_config.h"

namespace lzk {

// "GOM", "GEE", "BLUE", "LEG", "V8", "HERO", "GOM/GEE", "BLUE/LEG" or "通用".
std::string detect_fake_engine(const std::filesystem::path& server_dir);
// The first of Mir200/Envir/MapQuest_def, QuestDiary, MapQuest and
// Mir200/Envir itself that exists (letter case aside); with `create`,
// Mir200/Envir/MapQuest_def is made when none does. No value when there is none.
std::optional<std::filesystem::path> find_fake_script_dir(const std::filesystem::path& server_dir, bool create);
// "" when the password can be given to accounts; otherwise why not.
std::string fake_password_problem(const std::string& password);

// The two generated files, before they are written anywhere.
struct FakeFiles {
  std::string script;  // 假人系统.txt
  std::string ini;     // 假人配置.ini
};
// The files for `c`: the engine comes from c.target_dir when it is a folder
// ("通用" otherwise). Refused with the reason when the password cannot be
// given to accounts or the script cannot be made. `time` as for fake_script.
Result make_fake_files(const FakeConfig& c, const std::string& password, const std::string& time, FakeFiles& out);
// Writes 假人系统.txt and 假人配置.ini (GBK, CRLF) into `dir`, which is made
// when missing. Throws on failure.
void write_fake_files(const std::filesystem::path& dir, const FakeFiles& files);
extern const char* const FAKE_SCRIPT_FILE;  // "假人系统.txt"
extern const char* const FAKE_INI_FILE;     // "假人配置.ini"

using FakeLog = std::function<void(const std::string&)>;

struct FakeDeployment : Result {
  std::string engine, script_dir, script_path, ini_path, backup_dir, note_path;
};
// Deploys into c.target_dir (trimmed). `support` is the contact line of the
// note ("" for none). Every step is logged; the message is the final box's
// text on success, the error box's text otherwise. The password goes only
// into the script's account-creating lines.
FakeDeployment deploy_fake_players(const FakeConfig& c, const std::string& password, const std::string& support,
                                   const FakeLog& log);
// Takes the deployment out of `server_dir`: the hook block from
// QFunction-0.txt (the file's other bytes as they were), 假人系统.txt,
// 假人配置.ini and the note, each copied into a new backup folder first.
Result undeploy_fake_players(const std::string& server_dir, const FakeLog& log);

}  // namespace lzk
