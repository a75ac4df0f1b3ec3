// Several zones run from one server installation: the zone list kept beside
// the installation (多线程负载配置.json) and the folder 多区配置 generated from
// it (zone list, one !Setup.ini per zone, a start batch file, the login
// zone-choice script).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_store.h"
#include "base/result.h"

namespace lzk {

inline constexpr const char* ZONE_FILE = "多线程负载配置.json";
inline constexpr const char* ZONE_DIR = "多区配置";
inline constexpr const char* ZONE_NOT_STARTED = "未启动";

struct ZoneRecord {
  std::string name;
  std::string game_port, db_port, login_port;
  std::string map = "0";
  std::string status = ZONE_NOT_STARTED;
  std::string players = "0";
};

// The proposal of the add dialog for a list of `count` zones.
ZoneRecord proposed_zone(size_t count);

// "" when the record can go into a batch file and a folder name; otherwise
// the Chinese reason. Names: a safe folder-name component without the batch
// file's special characters (& | " % ^ < > !) and without * ?; ports: digits
// 1–65535; the map: letters, digits, "_" and "-".
std::string zone_problem(const ZoneRecord& z);
// The same for a whole list, naming the zone ("第%d个服务器（%s）：…").
std::string zones_problem(const std::vector<ZoneRecord>& zones);

struct ZoneLoad {
  JsonState state = JsonState::Missing;
  std::vector<ZoneRecord> zones;
  std::string problem;  // why the file is unusable
};
// Reads DIR/多线程负载配置.json. A record that fails zone_problem makes the
// file unusable (nothing is loaded). Status and online count are not taken
// from the file: nothing here watches the zone processes.
ZoneLoad load_zones(const std::filesystem::path& dir);
// Writes the list (UTF-8, two-space indentation, keys in record order). An
// unusable file in its place is moved aside first (the message says so).
Result save_zones(const std::filesystem::path& dir, const std::vector<ZoneRecord>& zones);

// The four kinds of generated file as text (lines joined by "\n"; written
// as GBK with CRLF and no final line break).
std::string zone_list_text(const std::vector<ZoneRecord>& zones);
std::string zone_setup_text(const ZoneRecord& z, size_t number);
std::string zone_batch_text(const std::vector<ZoneRecord>& zones, const std::filesystem::path& zone_root);
std::string zone_login_script_text(const std::vector<ZoneRecord>& zones);
// The folder of zone `number` (from 1): "区%d_%s".
std::string zone_folder_name(size_t number, const ZoneRecord& z);

struct ZoneGenerate : Result {
  std::filesystem::path folder;   // DIR/多区配置
  std::vector<std::string> log;   // the log lines of the steps done
};
// Checks the directory and the records, then writes DIR/多区配置. Stops at the
// first file that cannot be written (the message names it).
ZoneGenerate generate_zones(const std::filesystem::path& dir, const std::vector<ZoneRecord>& zones);
// The text of the "生成成功" box.
std::string zone_generate_summary(const ZoneGenerate& g, const std::vector<ZoneRecord>& zones);

}  // namespace lzk
