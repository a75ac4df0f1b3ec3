// The editor's map and NPC dialogs without their windows: the blocks they
// insert into a script, and the checks before a map or NPC line goes into
// the current server version's MapInfo.txt, Npcs.txt or Merchant.txt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "versions/npc_entry.h"

namespace lzk {

// The map dialog's fields as typed (each is trimmed before use).
struct MapForm {
  std::string map_id = "100";
  std::string map_name = "新地图";
  std::string map_params;
  std::string map_width = "500";
  std::string map_height = "500";
  std::string monster_count = "5";
  std::string reborn_time = "60";
};

inline constexpr std::string_view NPC_PLAIN = "普通NPC";
inline constexpr std::string_view NPC_MERCHANT = "商人NPC";

struct NpcForm {
  std::string npc_name = "新手指导员";
  std::string map_id = "0";
  std::string map_x = "330";
  std::string map_y = "270";
  std::string script;
  std::string range = "0";
  std::string direction = "0";
  bool merchant = false;
};

struct ConfigBlock {
  bool ok = false;
  std::string msg;     // why not (Chinese), when !ok
  std::string text;    // the block, lines joined by LF, no final LF
  std::string status;  // the editor's status after inserting it
};

// "[name]", MapName=…, the safe zone in the middle of the map and up to ten
// monster spawns spread over it.
ConfigBlock map_block(const MapForm& form);
// "[name]", NPCName=…, position and a small dialog script.
ConfigBlock npc_block(const NpcForm& form);

// The current version as the dialogs show it.
struct VersionTarget {
  std::string name;
  std::string mapinfo;   // path of MapInfo.txt, "" when the version has none
  std::string npcs;      // path of Npcs.txt, ""
  std::string merchant;  // path of Merchant.txt, ""
};

// Writes into the server files of the version registry. The editor gets one
// from whoever opens it; without one the dialogs only insert blocks.
class VersionWriter {
 public:
  virtual ~VersionWriter() = default;
  // The current version, read afresh from the registry; none when no version is chosen.
  virtual std::optional<VersionTarget> current() = 0;
  // Appends the map line to the version's MapInfo.txt; ok and message as the registry reports them.
  virtual Result add_map(const VersionTarget& version, const std::string& map_id, const std::string& name,
                         const std::string& params) = 0;
  virtual Result add_npc(const VersionTarget& version, const NpcEntry& npc) = 0;
};

inline bool can_write_map(const std::optional<VersionTarget>& v) { return v && !v->mapinfo.empty(); }
inline bool can_write_npc(const std::optional<VersionTarget>& v) {
  return v && (!v->npcs.empty() || !v->merchant.empty());
}

// "" when the text can stand as one blank-separated field of a server list
// file; otherwise why not, naming the field.
std::string config_field_problem(std::string_view label, std::string_view value);

enum class WriteStep {
  invalid,     // a field is wrong: error "错误", the dialog stays
  no_version,  // warning "提示"
  no_file,     // error "错误"
  written,     // "写入成功"
  failed,      // "写入失败", the dialog stays
};

struct VersionWrite {
  WriteStep step = WriteStep::invalid;
  std::string msg;
};

inline constexpr std::string_view NO_VERSION_MSG = "未选择版本，请先在主界面「版本管理」中导入并选中版本";

// Checks the fields, then asks the writer (which may be null: no registry).
VersionWrite write_map(VersionWriter* writer, const std::optional<VersionTarget>& version, const MapForm& form);
VersionWrite write_npc(VersionWriter* writer, const std::optional<VersionTarget>& version, const NpcForm& form);

}  // namespace lzk
