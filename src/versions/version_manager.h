// The registry of imported game-server versions (versions.json) and the three
// edits it makes in a version's own files: port values in the configuration
// file, a map line in MapInfo.txt, an NPC line in Npcs.txt or Merchant.txt.
// Every caller (the version window, the script editor's dialogs, the command
// line, the web edition) creates its own registry, which reads the file then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_store.h"
#include "base/result.h"
#include "versions/npc_entry.h"

namespace lzk {

// One imported server installation, as versions.json keeps it.
struct VersionRecord {
  std::string name;    // unique within the list; versions are chosen and removed by it
  std::string path;    // absolute root folder, as imported
  std::string engine;  // engine label from detection
  std::optional<std::string> config, mapinfo, npcs, merchant, monitems;  // absolute paths found at import
  int64_t drop_count = 0;             // .txt entries of the MonItems folder at import
  std::optional<std::string> added_at;  // "%Y-%m-%d %H:%M", local time
};

// What detect() finds under a root folder.
struct Detection {
  std::string engine;
  std::optional<std::string> config, mapinfo, npcs, merchant;
  std::optional<std::string> mir200;  // the game-server folder, used only while detecting
  std::optional<std::string> monitems;
  int64_t drop_count = 0;
};

// One `xxxPort = digits` (or `xxxPort1 = digits`) found in the configuration
// file. A key may stand in several sections with different values, so an
// entry is one line, not one key.
struct PortEntry {
  std::string key;      // as written
  size_t line = 0;      // zero-based line index
  std::string value;    // the digits
  std::string section;  // the nearest `[...]` header above, as written; "" before the first
  bool operator==(const PortEntry&) const = default;
};

// A new value for the key on one line of the configuration file.
struct PortEdit {
  size_t line = 0;  // zero-based, as read_ports gives it
  std::string key;
  std::string value;
};

// How text is written into a server file that is edited in place.
enum class FileEncoding { Utf8Bom, Utf8, Gbk };

// The outcome of an import: the new record on success.
struct AddVersionResult : Result {
  std::optional<VersionRecord> record;
};

class VersionManager {
 public:
  // Reads versions.json in the program's base folder.
  VersionManager();
  // Reads the registry kept in `file` (tests, the web edition's own copy).
  explicit VersionManager(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  // Replaces the list and the current name from the file. A file that is
  // missing or cannot be used gives an empty registry; file_state() tells
  // the two apart and file_problem() says what is wrong with an unusable one.
  void load();
  JsonState file_state() const { return state_; }
  const std::string& file_problem() const { return problem_; }

  // Rewrites the whole file. An unusable file in its place is first moved
  // aside (last_save().aside names where); nothing is written when that
  // fails. False on any failure, with the reason in last_save().message.
  bool save();
  const JsonWrite& last_save() const { return last_save_; }
  // What the operator should hear about the last save: that an unreadable
  // versions.json was moved aside, or why the list could not be saved ("" when
  // there is nothing to say).
  std::string save_notice() const;

  const std::vector<VersionRecord>& versions() const { return versions_; }
  const std::string& current_name() const { return current_; }
  const VersionRecord* find(std::string_view name) const;
  // The record named current, or nothing.
  const VersionRecord* get_current() const;

  static Detection detect(const std::filesystem::path& root);

  // Imports a root folder: detection, a unique name, saved at once. The first
  // version becomes current.
  AddVersionResult add_version(const std::string& dir);
  // Drops every record of that name (the version's files stay). Refused when
  // there is none.
  Result remove_version(std::string_view name);
  // True when a version of that name exists; it becomes current and is saved.
  bool set_current(std::string_view name);
  // Detects the version's files again: engine, config, mapinfo, npcs and
  // merchant are replaced, monitems and drop_count stay; saved at once.
  Result rescan(std::string_view name);

  // The encoding new text of a server file is written in: UTF-8 with its
  // byte-order mark, UTF-8 (the whole file is valid UTF-8, plain ASCII
  // included) or GBK (everything else, and a file that cannot be read).
  static FileEncoding _detect_enc(const std::filesystem::path& path);

  // Every `key = digits` of the configuration file outside comment lines
  // (`;`, `#`, `//`), in file order, with its section; empty without a
  // configuration file.
  static std::vector<PortEntry> read_ports(const VersionRecord& rec);
  // Sets the port named by `target` to `value` (digits, 1–65535), changing
  // only those digits; the file keeps a .bak of its state before. `target`
  // is `section/key` (sections compared without regard to letter case,
  // `/key` for a key above every header) or a bare key; it must name exactly
  // one line, otherwise nothing is written and the message lists the lines.
  static Result write_port(const VersionRecord& rec, std::string_view target, std::string_view value);
  // Several lines in one run (one .bak with the state before the first), in
  // the order given. Each edit gets its own result; an edit whose line no
  // longer holds its key is refused. The first refused or failed edit stops
  // the run and is the last result.
  static std::vector<Result> write_ports(const VersionRecord& rec, const std::vector<PortEdit>& edits);

  // The lines of MapInfo.txt that define maps: not blank, not a comment
  // (";", "//"), and, in a file that writes its maps in brackets, only the
  // bracketed ones (the others connect two maps).
  static std::vector<std::string> read_maps(const VersionRecord& rec);
  // Appends "ID NAME" or "ID NAME [PARAMS]" unless the map id is there already.
  static Result add_map(const VersionRecord& rec, std::string_view map_id, std::string_view map_name,
                        std::string_view params);
  // Appends "NAME MAP X Y SCRIPT RANGE DIR" to Npcs.txt, or with a final "0"
  // to Merchant.txt; the script name defaults to the NPC's name.
  static Result add_npc(const VersionRecord& rec, const NpcEntry& npc);

 private:
  // Takes the registry's lock and reads the file again, for one
  // load-change-save; false with the reason when the lock is not to be had.
  bool begin_change(DocumentLock& lock, std::string& why);

  std::filesystem::path file_;
  std::vector<VersionRecord> versions_;
  std::string current_;
  JsonState state_ = JsonState::Missing;
  std::string problem_;
  JsonWrite last_save_;
};

// A record as versions.json stores it. A path that is not valid UTF-8 (a
// folder named in GBK, unpacked from a Windows archive) is kept byte for
// byte in an extra "<key>_bytes" field (bytes ≥ 0x80, controls and "%" as
// %XX), its usual field holding it as shown_path shows it; records of UTF-8
// paths have only the usual fields.
Json version_record_json(const VersionRecord& rec);

// A path as the operator reads it: as it is when it is UTF-8, otherwise its
// bytes read as GBK. Paths are kept and compared as the system's bytes.
std::string shown_path(std::string_view path);

// The engine label for a configuration file name ("未知引擎" for none).
std::string engine_label(const std::optional<std::string>& config_path);

}  // namespace lzk
