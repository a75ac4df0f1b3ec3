/*
 * Keeps the list of imported server versions in versions.json and reads or edits the text files
 * inside each version's folder. A change to the list takes the document lock, reloads the file,
 * alters the list in memory and saves it before the lock is released. Importing and rescanning
 * fill a record from what detect finds; the port, map and NPC methods then work on the paths in
 * the record they are given and leave the list alone. Those edits go through LineEditor, and input
 * is checked before the file is saved.
 */
#include "versions/version_manager.h"


#include <algorithm>
#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "base/app_dir.h"
#include "base/line_editor.h"
#include "base/number_text.h"
#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr const char* NO_CONFIG = "未找到配置文件（版本不标准）";
constexpr const char* NO_MAPINFO = "未找到 MapInfo.txt（版本不标准，请确认已导入正确的版本目录）";

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which the
// bytes of Chinese text have where char is signed.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Digits are left out on purpose: they may only follow the letters of a key, so port_matches and
// is_port_key test for them separately.
bool is_key_char(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// False for an absent path, a folder or a file that cannot be queried; the error_code overload
// keeps the last case from throwing.
bool is_file(const std::optional<std::string>& p) {
  std::error_code ec;
  return p && fs::is_regular_file(platform::path_from_utf8(*p), ec);
}

std::string base_name(const std::string& p) { return platform::path_to_utf8(platform::path_from_utf8(p).filename()); }

std::string now_text() {
  std::time_t now = std::time(nullptr);
  const std::tm tm = platform::local_time(now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// ---------------------------------------------------------------- checking what callers pass

// "" when the text may stand in a line of a server file: valid UTF-8 without
// line breaks or other control characters.
std::string control_reason(std::string_view text, std::string_view what) {
  // Validity comes first so that the loop below steps over whole characters. The message starts
  // with `what`, the Chinese name of the input field.
  if (!is_valid_utf8(text)) return std::string(what) + "不是有效的文字";
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = utf8_next(text, i);
    // Besides the ASCII controls and DEL this catches 0x80–0x9F and the Unicode line and paragraph
    // separators. Ordinary spaces pass; field_reason refuses them separately where a value must
    // stay one field.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      return std::string(what) + "不能含有换行、制表符或其他控制字符";
    }
  }
  return "";
}

bool has_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (is_space(utf8_next(text, i))) return true;
  }
  return false;
}

// A name that stands as one blank-separated field: not empty, no white space,
// no control characters.
std::string field_reason(std::string_view text, std::string_view what, const char* empty_msg) {
  if (text.empty()) return empty_msg;
  if (std::string why = control_reason(text, what); !why.empty()) return why;
  if (has_space(text)) return std::string(what) + "不能含有空格（文件中的各项以空格分隔）";
  return "";
}

// A whole number (optional sign, ASCII or full-width digits) in plain decimal.
std::optional<std::string> plain_whole(std::string_view text) {
  // The limit counts bytes, and a full-width digit takes three of them in UTF-8, so at most 21
  // full-width digits fit.
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (char c : text) {
    if (c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  }
  auto n = read_whole(std::string(text));
  if (!n) return std::nullopt;
  // Printing the number back gives one spelling for all accepted forms: "+80", "080" and
  // full-width ８０ all become "80".
  return std::to_string(*n);
}

// A run of ASCII letters and underscores ending in Port or port, and
// digits after it (GatePort1 … GatePort16 of [RunGate]).
bool is_port_key(std::string_view key) {
  // For "GatePort16" the trailing digits are cut, leaving "GatePort" with the tail "Port". "Port"
  // alone is accepted, "PORT" is not, and "Port2Gate" fails because its digit is not at the end.
  size_t end = key.size();
  while (end > 0 && is_digit(key[end - 1])) --end;
  std::string_view word = key.substr(0, end);
  if (word.size() < 4) return false;
  for (char c : word) {
    if (!is_key_char(static_cast<unsigned char>(c))) return false;
  }
  std::string_view tail = word.substr(word.size() - 4);
  return tail == "Port" || tail == "port";
}

// ---------------------------------------------------------------- `key = digits` in a line's bytes

struct PortMatch {
  // Offsets count bytes of the stored line, not characters of the decoded text, so write_ports can
  // splice in new digits and keep every other byte.
  size_t key_at = 0, key_len = 0;      // the key
  size_t digits_at = 0, digits_len = 0;  // its value
};

// Every `key = digits` of one line where the key is a whole run of ASCII
// letters and underscores ending in Port or port, with digits after it or
// not, left to right without overlap. The bytes are walked by character, so
// a GBK trail byte that looks like a letter never starts or extends a key.
std::vector<PortMatch> port_matches(std::string_view s, bool gbk) {
  std::vector<PortMatch> out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // In the GBK pair 0xB1 0x50 the second byte equals the ASCII letter P; stepping over both
    // bytes together keeps it out of the key.
    if (c >= 0x80) {
      // A GBK double-byte character, or one UTF-8 byte (all of them are ≥ 0x80).
      i += (gbk && c >= 0x81 && i + 1 < s.size()) ? 2 : 1;
      continue;
    }
    if (!is_key_char(c)) {
      ++i;
      continue;
    }
    // In "GatePort1 = 7100" the key covers bytes 0 to 8, the digits start at 12 with length 4, and
    // the scan goes on at 16.
    size_t key_at = i;
    while (i < s.size() && (is_key_char(static_cast<unsigned char>(s[i])) || is_digit(s[i]))) ++i;
    const size_t key_end = i;
    size_t j = key_end;
    while (j < s.size() && is_blank(s[j])) ++j;
    // `i` already stands behind the run, so giving up here or below cannot loop on the same key;
    // the search goes on with the byte that ended it.
    if (j >= s.size() || s[j] != '=') continue;
    ++j;
    while (j < s.size() && is_blank(s[j])) ++j;
    size_t digits_at = j;
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j == digits_at) continue;
    if (!is_port_key(s.substr(key_at, key_end - key_at))) continue;
    out.push_back({key_at, key_end - key_at, digits_at, j - digits_at});
    i = j;
  }
  return out;
}

// The line's bytes after leading blanks (and a byte-order mark).
std::string_view after_blanks(std::string_view s) {
  // A byte-order mark left at the start of the first line would otherwise hide a "[" or ";" from
  // the checks that use this.
  if (s.starts_with(BOM)) s.remove_prefix(BOM.size());
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// `;`, `#` and `//` start comment lines of the configuration file.
bool is_comment_line(std::string_view bytes) {
  std::string_view s = after_blanks(bytes);
  return s.starts_with(';') || s.starts_with('#') || s.starts_with("//");
}

// The name of a `[section]` header line (blanks inside the brackets trimmed),
// or nothing for any other line.
std::optional<std::string> section_header(std::string_view text) {
  std::string_view s = after_blanks(text);
  if (!s.starts_with('[')) return std::nullopt;
  // Whatever follows the first "]" is ignored, so "[ DBServer ] x" gives "DBServer". "[]" gives an
  // empty name, which still counts as a header and differs from the nothing returned for other
  // lines.
  const size_t close = s.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = s.substr(1, close - 1);
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  return std::string(name);
}

// Opens a server file for reading or editing; the reason on failure.
Result open_editor(LineEditor& ed, const std::string& path) {
  Result r = ed.open(platform::path_from_utf8(path));
  if (!r.ok) r.message = "读取失败：" + r.message;
  return r;
}

// Makes new text of the editor take the encoding chosen for the file.
void use_detected_encoding(LineEditor& ed, const std::string& path) {
  // _detect_enc reads the file from disk, not the editor's lines, so call this before adding text.
  // UTF-8 with and without a byte-order mark both select Utf8 here.
  const FileEncoding enc = VersionManager::_detect_enc(platform::path_from_utf8(path));
  (void)ed.set_encoding(enc == FileEncoding::Gbk ? LineEditor::Encoding::Gbk : LineEditor::Encoding::Utf8);
}

Result save_editor(LineEditor& ed) {
  Result r = ed.save();
  if (!r.ok) r.message = "写入失败：" + r.message;
  return r;
}

// ---------------------------------------------------------------- versions.json

std::string check_registry(const Json& doc) {
  // Passed to both read_json and write_json. record_from relies on it: once a document has passed,
  // each record is an object whose name and path are strings. A missing or null "versions" is
  // accepted and means an empty list.
  if (std::string why = require_object(doc); !why.empty()) return why;
  auto it = doc.find("versions");
  if (it == doc.end() || it->is_null()) return "";
  if (!it->is_array()) return "versions 应为数组";
  for (const auto& rec : *it) {
    if (!rec.is_object()) return "versions 中有一项不是对象";
    auto name = rec.find("name");
    auto path = rec.find("path");
    if (name == rec.end() || !name->is_string() || path == rec.end() || !path->is_string()) {
      return "versions 中有一项缺少 name 或 path";
    }
  }
  return "";
}

// A field of another type counts as missing, so the null that opt_json writes for an absent path
// comes back as nothing rather than throwing.
std::optional<std::string> opt_string(const Json& rec, const char* key) {
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The fields of a record that hold paths.
constexpr const char* PATH_KEYS[] = {"path", "config", "mapinfo", "npcs", "merchant", "monitems"};

// Turns raw path bytes into plain ASCII: the byte 0xB4 becomes "%B4". The percent sign is escaped
// too, as "%25"; otherwise a folder name containing "%41" would come back as "A".
std::string escape_bytes(std::string_view bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Undoes escape_bytes and accepts lower-case hex digits as well. A malformed escape gives nothing
// for the whole text, not a partial path, which lets path_field fall back to the plain field.
std::optional<std::string> unescape_bytes(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both hex digits must lie inside the text: in "a%4" the sign is at 1 and 1 + 2 reaches the
    // size 3, so the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// A path field: its "<key>_bytes" when that is there and readable, else the field.
std::optional<std::string> path_field(const Json& rec, const std::string& key) {
  // The escaped form goes first because the plain field beside it then holds only text decoded for
  // display, which need not name the folder on disk.
  if (auto raw = opt_string(rec, (key + "_bytes").c_str())) {
    if (auto bytes = unescape_bytes(*raw)) return bytes;
  }
  return opt_string(rec, key.c_str());
}

// Expects an entry that has passed check_registry. The argument of value_or is evaluated even when
// path_bytes is used, so "path" must be there in either case. The other fields may be missing: the
// engine then becomes 未知引擎 and the optional paths stay empty.
VersionRecord record_from(const Json& j) {
  VersionRecord r;
  r.name = j.at("name").get<std::string>();
  r.path = path_field(j, "path").value_or(j.at("path").get<std::string>());
  r.engine = opt_string(j, "engine").value_or("未知引擎");
  r.config = path_field(j, "config");
  r.mapinfo = path_field(j, "mapinfo");
  r.npcs = path_field(j, "npcs");
  r.merchant = path_field(j, "merchant");
  r.monitems = path_field(j, "monitems");
  if (auto it = j.find("drop_count"); it != j.end() && it->is_number_integer()) r.drop_count = it->get<int64_t>();
  r.added_at = opt_string(j, "added_at");
  return r;
}

Json opt_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Used both for saving and for version_record_json, so a field changed here changes the stored
// file and that output alike; record_from must be able to read it back.
Json record_json(const VersionRecord& r) {
  Json j = Json::object();
  j["name"] = r.name;
  j["path"] = r.path;
  j["engine"] = r.engine;
  j["config"] = opt_json(r.config);
  j["mapinfo"] = opt_json(r.mapinfo);
  j["npcs"] = opt_json(r.npcs);
  j["merchant"] = opt_json(r.merchant);
  j["monitems"] = opt_json(r.monitems);
  j["drop_count"] = r.drop_count;
  j["added_at"] = r.added_at ? Json(*r.added_at) : Json("");
  // Paths that are not UTF-8 would lose their bytes in JSON text: shown in
  // their field, kept exactly beside it.
  for (const char* key : PATH_KEYS) {
    // Absent paths were written as null above and are skipped. Only a path that is not valid UTF-8
    // gets a "_bytes" field, so its presence marks a display-only text in the plain one.
    if (!j[key].is_string()) continue;
    const std::string bytes = j[key].get<std::string>();
    if (is_valid_utf8(bytes)) continue;
    j[key] = shown_path(bytes);
    j[std::string(key) + "_bytes"] = escape_bytes(bytes);
  }
  return j;
}

// The folder's last component, trimmed, for a version's name; control
// characters would break the one-line listings.
std::string name_for(const fs::path& dir) {
  std::string name = platform::path_to_utf8(dir.filename());
  size_t b = name.find_first_not_of(" \t");
  size_t e = name.find_last_not_of(" \t");
  name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
  // This may run before the GBK decoding: neither a byte below 0x20 nor 0x7F occurs as the second
  // byte of a GBK character, so no character is split.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  if (!is_valid_utf8(name)) name = decode_gbk_lenient(name);
  // A folder without a last component, such as a drive's root, or one whose name is only blanks,
  // still needs a name to be found by.
  return name.empty() ? "版本" : name;
}

}  // namespace

// Judges by the file name alone, ignoring ASCII case; the content is not read. No path gives 未知引擎,
// while a name without a label of its own, such as server.ini or loginsrv.ini, gives 自定义引擎.
std::string engine_label(const std::optional<std::string>& config_path) {
  if (!config_path) return "未知引擎";
  const std::string n = lower_ascii(base_name(*config_path));
  if (n == "mir200.ini") return "GOM/GEE系";
  if (n == "gameserver.ini") return "BLUE系";
  if (n == "config.ini") return "通用引擎";
  if (n == "dbsrc.ini") return "DBSRC系";
  return "自定义引擎";
}

// ---------------------------------------------------------------- the registry

VersionManager::VersionManager() : VersionManager(platform::path_from_utf8(base_dir()) / "versions.json") {}

// Loads at once, so a new manager already holds the list. A file that could not be read leaves it
// empty, with the cause in state_ and problem_.
VersionManager::VersionManager(fs::path file) : file_(std::move(file)) { load(); }

void VersionManager::load() {
  // Everything is cleared before reading, so a failed read leaves an empty list and no mix with
  // older entries.
  versions_.clear();
  current_.clear();
  problem_.clear();
  JsonRead r = read_json(file_, check_registry);
  state_ = r.state;
  if (r.state != JsonState::Read) {
    problem_ = r.reason;
    return;
  }
  if (auto it = r.data.find("versions"); it != r.data.end() && it->is_array()) {
    for (const auto& rec : *it) versions_.push_back(record_from(rec));
  }
  // The name is taken without checking that such a version exists; get_current returns null when
  // it does not.
  if (auto it = r.data.find("current"); it != r.data.end() && it->is_string()) current_ = it->get<std::string>();
}

// Writes the whole document from versions_ and current_, so a list that was not reloaded under the
// lock would overwrite what another program has added. The outcome stays in last_save_ for
// save_notice, and success also clears the problem left by an earlier load.
bool VersionManager::save() {
  Json doc = Json::object();
  Json list = Json::array();
  for (const auto& r : versions_) list.push_back(record_json(r));
  doc["versions"] = std::move(list);
  doc["current"] = current_.empty() ? Json(nullptr) : Json(current_);
  last_save_ = write_json(file_, doc, check_registry);
  if (last_save_.ok) {
    state_ = JsonState::Read;
    problem_.clear();
  }
  return last_save_.ok;
}

// Empty after a plain success. A save that succeeded can still have something to report: when
// write_json filled `aside`, its message is passed on.
std::string VersionManager::save_notice() const {
  if (!last_save_.ok) return last_save_.message.empty() ? "版本清单未能保存" : "版本清单未能保存：" + last_save_.message;
  return last_save_.aside.empty() ? "" : last_save_.message;
}

// Compares names exactly. The pointer leads into versions_, so it is valid only until the list is
// changed or reloaded, which begin_change does.
const VersionRecord* VersionManager::find(std::string_view name) const {
  for (const auto& r : versions_) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Null when no version is chosen and also when the stored name matches no record, so callers need
// one check for both.
const VersionRecord* VersionManager::get_current() const { return current_.empty() ? nullptr : find(current_); }

// Reads folders only and changes nothing. It settles the game-server folder first, then Envir and
// MonItems below it, and last searches root, server folder and Envir for the known file names,
// without going deeper. Whatever is not found stays empty; there is no failure result.
Detection VersionManager::detect(const fs::path& root) {
  Detection d;
  std::error_code ec;
  // The game-server folder: Mir200 in any letter case, else the first folder
  // with one of the usual names.
  TreePath mir = resolve_in_tree(root, "Mir200");
  if (mir.ok && mir.exists && fs::is_directory(mir.path, ec)) {
    d.mir200 = platform::path_to_utf8(mir.path);
  } else {
    static const char* const NAMES[] = {"MIR200", "GAMESERVER", "SERVER", "GS", "SERVERS"};
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code keeps one unreadable entry from ending the walk, since the loop
      // condition tests `ec`.
      std::error_code ec2;
      if (!it->is_directory(ec2)) continue;
      const std::string up = upper_ascii(platform::path_to_utf8(it->path().filename()));
      if (std::find(std::begin(NAMES), std::end(NAMES), up) != std::end(NAMES)) {
        d.mir200 = platform::path_to_utf8(root / it->path().filename());
        break;
      }
    }
  }

  // The order sets the priority in the file search below: the chosen root, then the server folder,
  // then Envir.
  std::vector<fs::path> roots{root};
  if (d.mir200 && fs::is_directory(platform::path_from_utf8(*d.mir200), ec)) {
    roots.emplace_back(platform::path_from_utf8(*d.mir200));
    TreePath envir = resolve_in_tree(platform::path_from_utf8(*d.mir200), "Envir");
    if (envir.ok && envir.exists && fs::is_directory(envir.path, ec)) {
      roots.push_back(envir.path);
      TreePath mon = resolve_in_tree(envir.path, "MonItems");
      if (mon.ok && mon.exists && fs::is_directory(mon.path, ec)) {
        d.monitems = platform::path_to_utf8(mon.path);
        // Counts entries by name ending, in any letter case and without entering subfolders. The
        // length test keeps `size() - 4` from wrapping round for short names. If the walk breaks
        // off, the count becomes 0 rather than a partial number.
        int64_t n = 0;
        std::error_code ec2;
        for (fs::directory_iterator it(mon.path, ec2), end; !ec2 && it != end; it.increment(ec2)) {
          const std::string name = platform::path_to_utf8(it->path().filename());
          if (name.size() >= 4 && lower_ascii(name.substr(name.size() - 4)) == ".txt") ++n;
        }
        d.drop_count = ec2 ? 0 : n;
      }
    }
  }

  static const char* const CONFIGS[] = {"mir200.ini", "config.ini", "gameserver.ini", "server.ini",
                                        "dbsrc.ini",  "loginsrv.ini", "mirsetup.ini"};
  for (const auto& dir : roots) {
    std::error_code ec2;
    for (fs::directory_iterator it(dir, ec2), end; !ec2 && it != end; it.increment(ec2)) {
      std::error_code ec3;
      if (!it->is_regular_file(ec3)) continue;
      const std::string name = platform::path_to_utf8(it->path().filename());
      const std::string low = lower_ascii(name);
      const std::string full = platform::path_to_utf8(dir / platform::path_from_utf8(name));
      std::optional<std::string>* slot = nullptr;
      if (low == "mapinfo.txt") {
        slot = &d.mapinfo;
      } else if (low == "npcs.txt") {
        slot = &d.npcs;
      } else if (low == "merchant.txt") {
        slot = &d.merchant;
      } else if (std::find(std::begin(CONFIGS), std::end(CONFIGS), low) != std::end(CONFIGS)) {
        slot = &d.config;
      }
      // The first find is kept, so a MapInfo.txt in the chosen root wins over one in Envir.
      if (slot && !*slot) *slot = full;
    }
  }
  d.engine = engine_label(d.config);
  return d;
}

// The lock belongs to the caller and must live until after save(); released earlier, another
// program could write between this reload and the save. Since load() refills versions_, pointers
// to records must be fetched after this call. On failure `why` holds the reason and the list is
// untouched.
bool VersionManager::begin_change(DocumentLock& lock, std::string& why) {
  if (!lock.acquire(file_, why)) return false;
  load();  // another program may have changed the list since it was read
  return true;
}

AddVersionResult VersionManager::add_version(const std::string& dir) {
  AddVersionResult out;
  // Warning suits what the operator can correct, such as a wrong or already imported folder; a
  // failed lock or save raises it to Error.
  out.severity = Severity::Warning;
  DocumentLock lock;
  if (!begin_change(lock, out.message)) {
    out.severity = Severity::Error;
    return out;
  }
  std::error_code ec;
  // Made absolute and normalised so that "./a/../Server" and "Server" give the same text for the
  // comparison with stored paths.
  fs::path abs = dir.empty() ? fs::path() : fs::absolute(platform::path_from_utf8(dir), ec).lexically_normal();
  // "D:/Server/" has no file name, so its parent "D:/Server" is taken. A root such as "D:/" must
  // be left out, because it has no folder name to fall back on.
  if (!abs.empty() && !abs.has_filename() && abs.has_parent_path() && abs != abs.root_path()) {
    abs = abs.parent_path();  // "D:/Server/" and "D:/Server" are one folder
  }
  // `ec` may still hold an error from fs::absolute, so it has to be tested before is_directory
  // reuses it.
  if (abs.empty() || ec || !fs::is_directory(abs, ec)) {
    out.message = "目录不存在";
    return out;
  }
  const std::string path = platform::path_to_utf8(abs);
  for (const auto& r : versions_) {
    if (r.path == path) {
      out.message = "该版本已导入过";
      return out;
    }
  }
  // A taken name gets the smallest free _N, N ≥ 2.
  std::string name = name_for(abs);
  // With "Server" and "Server_2" taken, the result is "Server_3". Names must be unique because
  // find, set_current and remove_version go by name alone.
  if (find(name)) {
    for (int n = 2;; ++n) {
      std::string candidate = name + "_" + std::to_string(n);
      if (!find(candidate)) {
        name = std::move(candidate);
        break;
      }
    }
  }
  Detection d = detect(abs);
  VersionRecord rec;
  rec.name = name;
  rec.path = path;
  rec.engine = d.engine;
  rec.config = d.config;
  rec.mapinfo = d.mapinfo;
  rec.npcs = d.npcs;
  rec.merchant = d.merchant;
  rec.monitems = d.monitems;
  rec.drop_count = d.drop_count;
  rec.added_at = now_text();
  versions_.push_back(rec);
  // The first import becomes the current version; so does a later one when the stored choice is
  // empty or names no record.
  if (!get_current()) current_ = rec.name;
  if (!save()) {
    out.severity = Severity::Error;
    out.message = save_notice();
    return out;
  }
  out.ok = true;
  out.severity = Severity::Info;
  out.message = "OK";
  out.record = std::move(rec);
  return out;
}

// Takes the record out of the list only; nothing in the version's folder is touched. If the
// current version goes, the first remaining one takes its place, and an emptied list leaves none,
// which save() stores as null. An unknown name is a warning and writes nothing.
Result VersionManager::remove_version(std::string_view name) {
  DocumentLock lock;
  std::string why;
  if (!begin_change(lock, why)) return Result::error(why);
  const size_t before = versions_.size();
  std::erase_if(versions_, [&](const VersionRecord& r) { return r.name == name; });
  if (versions_.size() == before) return Result::warning("未找到版本：" + std::string(name));
  if (current_ == name) current_ = versions_.empty() ? "" : versions_.front().name;
  if (!save()) return Result::error(save_notice());
  return Result::done("已移除版本「" + std::string(name) + "」（版本文件未删除，仅移出清单）");
}

bool VersionManager::set_current(std::string_view name) {
  DocumentLock lock;
  std::string why;
  if (!begin_change(lock, why)) {
    // The bool cannot carry the reason, so a failed lock is recorded as if a save had failed, and
    // save_notice can report it.
    last_save_ = JsonWrite{};
    last_save_.severity = Severity::Error;
    last_save_.message = why;
    return false;
  }
  if (!find(name)) return false;
  current_ = std::string(name);
  return save();
}

Result VersionManager::rescan(std::string_view name) {
  DocumentLock lock;
  std::string why;
  if (!begin_change(lock, why)) return Result::error(why);
  // Looked up after begin_change, because its reload replaces every record.
  VersionRecord* rec = nullptr;
  for (auto& r : versions_) {
    if (r.name == name) rec = &r;
  }
  if (!rec) return Result::warning("未找到版本：" + std::string(name));
  std::error_code ec;
  if (!fs::is_directory(platform::path_from_utf8(rec->path), ec)) return Result::warning("版本目录不存在：" + rec->path);
  // Name, path and import time are kept. A configuration, map or NPC file that has disappeared
  // from the folder loses its path in the record as well.
  Detection d = detect(platform::path_from_utf8(rec->path));
  rec->engine = d.engine;
  rec->config = d.config;
  rec->mapinfo = d.mapinfo;
  rec->npcs = d.npcs;
  rec->merchant = d.merchant;
  if (!save()) return Result::error(save_notice());
  return Result::done("已重新扫描版本配置");
}

// ---------------------------------------------------------------- server files

FileEncoding VersionManager::_detect_enc(const fs::path& path) {
  // Decides by content: bytes that form valid UTF-8 are UTF-8, anything else is taken as GBK. An
  // empty or pure ASCII file therefore counts as UTF-8. A file that cannot be read gives Gbk
  // instead of an exception.
  std::string bytes;
  try {
    bytes = read_bytes(path);
  } catch (const FileError&) {
    return FileEncoding::Gbk;
  }
  std::string_view body = bytes;
  const bool bom = body.starts_with(BOM);
  if (bom) body.remove_prefix(BOM.size());
  if (!is_valid_utf8(body)) return FileEncoding::Gbk;
  return bom ? FileEncoding::Utf8Bom : FileEncoding::Utf8;
}

namespace {

// Every port entry of an open configuration file, with its section.
std::vector<PortEntry> ports_of(const LineEditor& ed) {
  std::vector<PortEntry> out;
  const bool gbk = ed.encoding() == LineEditor::Encoding::Gbk;
  // Stays empty until the first header, so entries above it are reported without a section.
  std::string section;
  for (size_t i = 0; i < ed.line_count(); ++i) {
    std::string_view line = ed.line_bytes(i);
    if (is_comment_line(line)) continue;
    if (auto header = section_header(line)) {
      // The header is recognised in the raw bytes, but its name comes from the decoded text:
      // callers compare it with UTF-8 input, and the second byte of a GBK character can equal "]".
      // The raw name serves only if the decoded line no longer reads as a header.
      section = section_header(ed.line_text(i)).value_or(*header);
      continue;
    }
    for (const auto& m : port_matches(line, gbk)) {
      // One line may yield several entries. The line index counts from 0 and is what write_ports
      // expects back in a PortEdit.
      out.push_back({std::string(line.substr(m.key_at, m.key_len)), i,
                     std::string(line.substr(m.digits_at, m.digits_len)), section});
    }
  }
  return out;
}

// "[DBServer] 第 19 行" for the messages (line numbers counted from 1 there).
std::string where_text(const PortEntry& p) {
  const std::string line = "第 " + std::to_string(p.line + 1) + " 行";
  return p.section.empty() ? line : "[" + p.section + "] " + line;
}

}  // namespace

std::vector<PortEntry> VersionManager::read_ports(const VersionRecord& rec) {
  // A missing or unreadable file gives the same empty list as a file without ports; use write_port
  // or write_ports where the reason matters.
  if (!is_file(rec.config)) return {};
  LineEditor ed;
  if (!ed.open(platform::path_from_utf8(*rec.config)).ok) return {};
  return ports_of(ed);
}

Result VersionManager::write_port(const VersionRecord& rec, std::string_view target, std::string_view value) {
  if (std::string why = control_reason(target, "端口项名称"); !why.empty()) return Result::warning(why);
  if (!is_file(rec.config)) return Result::warning(NO_CONFIG);
  // `target` is a key or "section/key", split at the last slash: "DBServer/GatePort" limits the
  // search to [DBServer]. Section names match in any ASCII letter case, keys only exactly.
  // "/GatePort" has an empty section and finds entries that stand above the first header.
  const std::string t(target);
  const size_t slash = t.rfind('/');
  const std::string key = slash == std::string::npos ? t : t.substr(slash + 1);
  const std::optional<std::string> section =
      slash == std::string::npos ? std::nullopt : std::optional<std::string>(lower_ascii(t.substr(0, slash)));
  if (!is_port_key(key)) return Result::warning("未找到端口项：" + t);
  std::vector<PortEntry> hits;
  {
    // The inner block ends this editor's life before write_ports opens the same file again.
    LineEditor ed;
    if (Result r = open_editor(ed, *rec.config); !r.ok) return r;
    for (auto& p : ports_of(ed)) {
      if (p.key == key && (!section || lower_ascii(p.section) == *section)) hits.push_back(std::move(p));
    }
  }
  if (hits.empty()) return Result::warning("未找到端口项：" + t);
  if (hits.size() > 1) {
    // Several servers share a key name; one value for all of them would give
    // them one port. The operator names the section.
    std::string lines;
    for (const auto& p : hits) lines += (lines.empty() ? "" : "、") + where_text(p);
    return Result::warning(t + " 出现在 " + std::to_string(hits.size()) + " 行：" + lines +
                           "，未写入；请用「节/键」指明要改的一行" +
                           (section ? "（同一节中有多行时请在窗口或网页中按行修改）" : "，如 " +
                                                                                   hits.front().section + "/" + key));
  }
  // With a single edit the last result is that edit's outcome. The line index comes from the read
  // just done, and write_ports checks once more that the key still stands there.
  std::vector<Result> r = write_ports(rec, {{hits.front().line, key, std::string(value)}});
  return r.empty() ? Result::error("写入失败") : r.back();
}

// Edits are applied and saved one by one in the given order. The first failure ends the run with
// its reason as the last result; edits before it stay written, so fewer results than edits means
// the rest were not tried.
std::vector<Result> VersionManager::write_ports(const VersionRecord& rec, const std::vector<PortEdit>& edits) {
  std::vector<Result> out;
  if (edits.empty()) return out;
  if (!is_file(rec.config)) {
    out.push_back(Result::warning(NO_CONFIG));
    return out;
  }
  LineEditor ed;
  if (Result r = open_editor(ed, *rec.config); !r.ok) {
    out.push_back(r);
    return out;
  }
  const bool gbk = ed.encoding() == LineEditor::Encoding::Gbk;
  const std::string file = base_name(*rec.config);
  for (const auto& [line, key, value] : edits) {
    if (std::string why = control_reason(key, "端口项名称"); !why.empty()) {
      out.push_back(Result::warning(why));
      return out;
    }
    // Digits only (full-width digits typed with a Chinese input method count), no sign.
    auto number = value.find_first_of("+- \t") == std::string::npos ? plain_whole(value) : std::nullopt;
    if (!number) {
      out.push_back(Result::warning(key + " 的值必须是数字"));
      return out;
    }
    const std::string& plain = *number;
    // The length test comes first so that std::stoi cannot overflow on a long number. Leading
    // zeros are already gone: "00080" arrives as "80", and 65536 is refused by the last test.
    if (plain.size() > 5 || std::stoi(plain) < 1 || std::stoi(plain) > 65535) {
      out.push_back(Result::warning(key + " 的值必须在 1–65535 之间"));
      return out;
    }
    // The line must still hold the key as a port entry (the file may have
    // changed since it was read).
    std::optional<PortEntry> entry;
    // Searched again for each edit, since an earlier edit may have altered this very line. The
    // entry also supplies the section for the messages.
    for (auto& p : ports_of(ed)) {
      if (p.line == line && p.key == key) entry = std::move(p);
    }
    if (!entry) {
      out.push_back(Result::warning("第 " + std::to_string(line + 1) + " 行已没有端口项 " + key + "，未写入"));
      return out;
    }
    const std::string old(ed.line_bytes(line));
    std::string now;
    // Copies the line and swaps only the digits behind this key. With "GatePort1 = 7100 ;x" and
    // 7200, bytes 0 to 11 are copied, "7200" is added, and copying resumes at 16 with " ;x". A key
    // that stands twice on the line gets the value in both places; other keys keep theirs.
    size_t from = 0;
    for (const auto& m : port_matches(old, gbk)) {
      if (old.compare(m.key_at, m.key_len, key) != 0) continue;
      now.append(old, from, m.digits_at - from);
      now += plain;
      from = m.digits_at + m.digits_len;
    }
    now.append(old, from, std::string::npos);
    if (now == old) {
      // Already that value: nothing is written, no .bak is made.
      out.push_back(Result::done("未改动：" + key + " 已是 " + plain + "（" + file + " " + where_text(*entry) + "）"));
      continue;
    }
    if (Result r = ed.replace_line_raw(line, old, now); !r.ok) {
      out.push_back(r);
      return out;
    }
    if (Result r = save_editor(ed); !r.ok) {
      out.push_back(r);
      return out;
    }
    Result done = Result::done("已修改 1 处：" + key + " = " + plain + "（" + file + " " + where_text(*entry) + "）");
    // Set only when the file was really changed; the 未改动 result above leaves it alone, so callers
    // can tell the two successes apart.
    done.count = 1;
    out.push_back(std::move(done));
  }
  return out;
}

std::vector<std::string> VersionManager::read_maps(const VersionRecord& rec) {
  // Returns the lines as decoded text, neither split nor trimmed. An absent or unreadable file
  // gives an empty list.
  std::vector<std::string> lines;
  if (!is_file(rec.mapinfo)) return lines;
  LineEditor ed;
  if (!ed.open(platform::path_from_utf8(*rec.mapinfo)).ok) return lines;
  // The line after its leading white space (any Unicode space).
  auto content = [](std::string_view text) {
    size_t j = 0, start = 0;
    while (j < text.size()) {
      // `start` is noted before utf8_next moves `j` on, so the result begins with the first
      // character that is not white space and not behind it.
      start = j;
      if (!is_space(utf8_next(text, j))) return text.substr(start);
    }
    return std::string_view();
  };
  bool bracketed = false;
  for (size_t i = 0; i < ed.line_count(); ++i) {
    std::string text = ed.line_text(i);
    const std::string_view rest = content(text);
    if (rest.empty() || rest.starts_with(";") || rest.starts_with("//")) continue;  // comments define nothing
    // Once set it stays set, but a bracketed line may come after plain ones. The filter below
    // therefore has to wait until the whole file is read.
    bracketed = bracketed || rest.starts_with("[");
    // `rest` is a view into `text`, so the move must come after its last use.
    lines.push_back(std::move(text));
  }
  // Where maps are written in brackets ("[0\t比奇省] …"), lines that start
  // with an id but no bracket join two maps ("0121\t2\t16\t->\t0\t308\t615")
  // and are not maps of their own.
  if (bracketed) std::erase_if(lines, [&](const std::string& l) { return !content(l).starts_with("["); });
  return lines;
}

namespace {

// The map id a MapInfo.txt line defines or starts with: its first word, or,
// for a line in brackets ("[0\t比奇省] …"), the first word inside them.
std::string map_id_of(std::string_view line) {
  size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size()) {
      // `j` looks one character ahead and `i` follows only when that is white space, so `i` ends
      // on the first other character.
      size_t j = i;
      if (!is_space(utf8_next(line, j))) break;
      i = j;
    }
  };
  skip_space();
  if (i < line.size() && line[i] == '[') {
    ++i;
    skip_space();
  }
  // "[0\t比奇省]" gives "0" and "3 盟重省" gives "3". A comment such as ";3 x" gives ";3", which can
  // never equal an id made of digits only, so add_map needs no separate test for comments.
  const size_t start = i;
  while (i < line.size()) {
    size_t j = i;
    uint32_t cp = utf8_next(line, j);
    if (is_space(cp) || cp == ']') break;
    i = j;
  }
  return std::string(line.substr(start, i - start));
}

// A map definition in brackets, as real MapInfo.txt files write them:
// "[0121\t兵营]\tRUNMON …" — the id and the name inside, flags after the "]".
struct BracketedMap {
  std::string id;     // as written
  std::string inner;  // the blanks between id and name
  std::string outer;  // the blanks between "]" and the flags; "" without flags
};

// Takes decoded text and returns nothing unless the line has a bracket, an id, a blank after it, a
// name and a closing "]". "[0121\t兵营]\tRUNMON" gives the id "0121" and a tab for both separators;
// "[0121]" is refused because no name follows.
std::optional<BracketedMap> bracketed_map(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  ++i;
  while (i < line.size() && is_blank(line[i])) ++i;
  const size_t id_at = i;
  while (i < line.size() && !is_blank(line[i]) && line[i] != ']') ++i;
  BracketedMap m;
  m.id = std::string(line.substr(id_at, i - id_at));
  const size_t inner_at = i;
  while (i < line.size() && is_blank(line[i])) ++i;
  m.inner = std::string(line.substr(inner_at, i - inner_at));
  const size_t close = line.find(']', i);
  if (m.id.empty() || m.inner.empty() || close == std::string_view::npos || close == i) return std::nullopt;
  i = close + 1;
  const size_t outer_at = i;
  while (i < line.size() && is_blank(line[i])) ++i;
  // Blanks with nothing behind them are only trailing space, so they are not taken as the file's
  // separator before flags.
  if (i < line.size()) m.outer = std::string(line.substr(outer_at, i - outer_at));
  return m;
}

// The id as it is to be written: ASCII digits, leading zeros kept (0121 and
// 121 are two maps); full-width digits are taken as their ASCII ones.
std::optional<std::string> map_id_text(std::string_view text) {
  // Expects valid UTF-8, which add_map checks first. A sign, a blank or a letter makes the whole
  // text invalid, as does an empty one.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const uint32_t cp = utf8_next(text, i);
    if (cp >= '0' && cp <= '9') {
      out += static_cast<char>(cp);
    } else if (cp >= 0xFF10 && cp <= 0xFF19) {
      // U+FF13, the full-width 3, lies three above 0xFF10 and becomes '3'.
      out += static_cast<char>('0' + (cp - 0xFF10));
    } else {
      return std::nullopt;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string trimmed(const std::string& s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t j = b;
    if (!is_space(utf8_next(s, j))) break;
    b = j;
  }
  size_t e = s.size();
  while (e > b) {
    // Steps back over UTF-8 continuation bytes to the start of the last character, so a full-width
    // space, three bytes long, is recognised and removed as a whole.
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    size_t j = k;
    if (!is_space(utf8_next(s, j))) break;
    e = k;
  }
  return s.substr(b, e - b);
}

Result append_to(const std::string& path, const std::string& line, const std::string& ok_msg) {
  LineEditor ed;
  if (Result r = open_editor(ed, path); !r.ok) return r;
  // The encoding must be set before the append, as it governs how new text is stored in the file.
  use_detected_encoding(ed, path);
  if (Result r = ed.append_line(line); !r.ok) return r;
  if (Result r = save_editor(ed); !r.ok) return r;
  return Result::done(ok_msg);
}

}  // namespace

// Checks all input before opening the file, then refuses an id already in use and appends one line
// in the file's own style. Nothing is written on a warning. Ids are compared as text, so 0121 can
// be added beside 121.
Result VersionManager::add_map(const VersionRecord& rec, std::string_view map_id, std::string_view map_name,
                               std::string_view params) {
  if (std::string why = control_reason(map_id, "地图编号"); !why.empty()) return Result::warning(why);
  auto id = map_id_text(map_id);
  if (!id) return Result::warning("地图编号必须是整数：" + std::string(map_id));
  if (std::string why = field_reason(map_name, "地图名称", "请输入地图名称"); !why.empty()) return Result::warning(why);
  if (std::string why = control_reason(params, "地图参数"); !why.empty()) return Result::warning(why);
  if (!is_file(rec.mapinfo)) return Result::warning(NO_MAPINFO);

  LineEditor ed;
  if (Result r = open_editor(ed, *rec.mapinfo); !r.ok) return r;
  // Where maps are written in brackets, a line that starts with an id but has
  // none ("0121\t2\t16\t->\t0\t308\t615") joins two maps and defines none.
  std::optional<BracketedMap> last;
  for (size_t i = 0; i < ed.line_count(); ++i) {
    if (auto m = bracketed_map(ed.line_text(i))) last = std::move(m);
  }
  for (size_t i = 0; i < ed.line_count(); ++i) {
    const std::string text = ed.line_text(i);
    // In a bracketed file a line that is not a definition yields an empty id, which never equals
    // the checked, non-empty one. In a plain file the first word counts.
    const std::string found = last ? bracketed_map(text).value_or(BracketedMap{}).id : map_id_of(text);
    if (found == *id) return Result::warning("地图编号 " + *id + " 已存在：" + trimmed(text));
  }
  // After "[0121\t兵营]\tRUNMON", adding 0122, 营地 and SAFE gives "[0122\t营地]\tSAFE". If that last
  // line has no flags, its inner separator is used before the new ones. A file without brackets
  // gets "0122 营地 [SAFE]".
  std::string line;
  if (last) {
    // In the style of the file's last map line: its separators, flags after the "]".
    line = "[" + *id + last->inner + std::string(map_name) + "]";
    if (!params.empty()) line += (last->outer.empty() ? last->inner : last->outer) + std::string(params);
  } else {
    line = *id + " " + std::string(map_name);
    if (!params.empty()) line += " [" + std::string(params) + "]";
  }
  use_detected_encoding(ed, *rec.mapinfo);
  if (Result r = ed.append_line(line); !r.ok) return r;
  if (Result r = save_editor(ed); !r.ok) return r;
  return Result::done("已写入地图 " + *id + " → " + base_name(*rec.mapinfo));
}

Result VersionManager::add_npc(const VersionRecord& rec, const NpcEntry& npc) {
  const std::string_view npc_name = npc.name, script = npc.script;
  const std::string_view map_id = npc.map_id, x = npc.x, y = npc.y, range = npc.range, direction = npc.direction;
  const bool merchant = npc.merchant;
  if (std::string why = field_reason(npc_name, "NPC名称", "请输入NPC名称"); !why.empty()) return Result::warning(why);
  // An empty script is allowed and later replaced by the NPC's name, so the check runs only when
  // one is given and its message for empty text is never shown.
  if (!script.empty()) {
    if (std::string why = field_reason(script, "脚本文件名", ""); !why.empty()) return Result::warning(why);
  }
  // Both arrays share the order map, x, y, range, direction; the line built below picks from them
  // by index, so a change of order has to be made in both places.
  std::string numbers[5];
  const std::string_view given[5] = {map_id, x, y, range, direction};
  for (int i = 0; i < 5; ++i) {
    auto n = plain_whole(given[i]);
    if (!n) return Result::warning("地图、坐标、范围、朝向必须是数字");
    numbers[i] = *n;
  }
  // Both operands are members of `rec`, so the reference stays valid for the rest of the method.
  const std::optional<std::string>& target = merchant ? rec.merchant : rec.npcs;
  if (!is_file(target)) return Result::warning(std::string("未找到 ") + (merchant ? "Merchant" : "Npcs") + ".txt（版本不标准）");
  const std::string script_name(script.empty() ? npc_name : script);
  // The script stands between the coordinates and the range. 老兵 on map 3 at 330, 331 with no
  // script, range 0 and direction 4 becomes "老兵 3 330 331 老兵 0 4"; a merchant's line gets one more
  // field, " 0". Since blanks separate the fields, name and script were refused above if they
  // contain any.
  std::string line = std::string(npc_name) + " " + numbers[0] + " " + numbers[1] + " " + numbers[2] + " " +
                     script_name + " " + numbers[3] + " " + numbers[4];
  if (merchant) line += " 0";
  return append_to(*target, line, "已写入NPC " + std::string(npc_name) + " → " + base_name(*target));
}

// Gives the same form as an entry of versions.json, including the "_bytes" fields for paths that
// are not UTF-8.
Json version_record_json(const VersionRecord& rec) { return record_json(rec); }

// For display only: text decoded from GBK has other bytes than the stored path, so open files with
// the path from the record and not with this result.
std::string shown_path(std::string_view path) {
  return is_valid_utf8(path) ? std::string(path) : decode_gbk_lenient(path);
}

}  // namespace lzk
