/*
 * Checks a version's folder tree against fixed rules for weak passwords, bad ports, open access,
 * script mistakes, leftover files and odd drop rates, then reports the hits, repairs single lines
 * or moves whole files away. scan_version runs one Scanner method per chosen category, and they
 * all append to the same ScanOutcome. A finding keeps the bytes of its line as scanned.
 * repair_findings works later from those bytes and the line number, without scanning again. A
 * finding is marked repaired only once its file has been saved or moved, and the candidate lists
 * and the report go by that mark.
 */
#include "versions/version_scanner.h"


#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "base/line_editor.h"
#include "base/platform.h"
#include "base/text_codec.h"
#include "base/text_format.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "base/unicode_text.h"

namespace lzk {
namespace fs = std::filesystem;

namespace {


bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Trims ASCII blanks only, so the bytes of a line that does not decode stay whole.
std::string_view trim_blanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n' || s[a] == '\f' || s[a] == '\v')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n' || s[b - 1] == '\f' ||
                   s[b - 1] == '\v'))
    --b;
  return s.substr(a, b - a);
}

// Takes the text after the last "=", so `a=b=c` gives `c`. A line without "=" and a line with
// nothing after it both give an empty string; callers that must tell them apart test for "="
// themselves.
std::string value_after_last_eq(std::string_view line) {
  size_t eq = line.rfind('=');
  if (eq == std::string_view::npos) return {};
  return std::string(trim_blanks(line.substr(eq + 1)));
}

// Everything after the first "=" hidden, so a password never reaches a screen, report or console.
std::string mask_value(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  std::string_view value = trim_blanks(line.substr(eq + 1));
  // The number of stars is fixed, so the length of the password does not show either. An empty
  // value gets no stars, which keeps `Password=` recognisable as an empty password.
  return std::string(line.substr(0, eq + 1)) + (value.empty() ? "" : "******");
}

// An empty string is not a number here, so callers can go on to port_out_of_range or read the last
// digit without a separate test for empty.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 0 or above 65535, for any length of digits.
bool port_out_of_range(std::string_view digits) {
  // Leading zeros are dropped first, so `00080` is judged as 80, and `0` or `000` leaves nothing
  // and counts as out of range.
  size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  std::string_view v = digits.substr(i);
  if (v.empty()) return true;
  // Six or more significant digits are above 65535 in any case. Deciding that by length leaves at
  // most 99999 for stol, which therefore cannot overflow however long the digits in the file are.
  if (v.size() > 5) return true;
  return std::stol(std::string(v)) > 65535;
}

// An entry of the list right after an "=" of the line, blanks between them
// allowed (`UserPassword = admin`).
bool any_entry_after_eq(std::string_view line, const std::vector<std::string>& list) {
  // Each "=" of the line is tried, so `a=b=admin` is tested with `b=admin` and then with `admin`.
  // The match is on the start of the text: an entry `admin` also hits `=admin123`.
  for (size_t eq = line.find('='); eq != std::string_view::npos; eq = line.find('=', eq + 1)) {
    size_t v = eq + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    const std::string_view rest = line.substr(v);
    for (const auto& entry : list) {
      // Each string starts with the empty string, so an empty entry in the list would report every
      // line that has an "=". It is skipped for that reason.
      if (!entry.empty() && rest.starts_with(entry)) return true;
    }
  }
  return false;
}

// A gate setting that holds a password: its key ends in password, passwd or
// pwd, and it is not a 0/1 switch (a longer key with the value 0 or 1). Real
// gates have keys that only mention passwords (LoginGate/Config.ini
// `IPPasswordErrTime=60`, `IPPasswordErrLimit=5`) and switches
// (RunGate/Config.ini `CheckClientPassword=1` beside `ClientPassWord=GeeM2`).
bool gate_password_line(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string key = ascii_lower(trim_blanks(line.substr(0, eq)));
  size_t word = 0;
  for (std::string_view w : {"password", "passwd", "pwd"}) {
    if (key.ends_with(w)) {
      word = w.size();
      break;
    }
  }
  if (word == 0) return false;
  const std::string_view value = trim_blanks(line.substr(eq + 1));
  // Only a longer key can be a switch. `CheckClientPassword=1` is passed over, while `Password=1`
  // has a key of just the word and is treated as a real, very short password.
  return key.size() == word || (value != "0" && value != "1");
}

// Splits on spaces and tabs, with runs of them counting as one, so no field is ever empty. The
// fields are views into the caller's string, which has to outlive them.
std::vector<std::string_view> split_fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// One file in two forms with the same index: the decoded text is what the rules are matched on,
// the raw bytes are what a later repair compares and rewrites.
struct ReadFile {
  std::vector<std::string> text;  // UTF-8 per line
  std::vector<std::string> raw;   // bytes per line
};

// Appends to `out`, so pass an empty one. False means the path is no regular file or could not be
// opened; the callers then skip the file without a finding.
bool read_lines(const fs::path& path, ReadFile& out) {
  LineEditor ed;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  if (!ed.open(path).ok) return false;
  out.text.reserve(ed.line_count());
  for (size_t i = 0; i < ed.line_count(); ++i) {
    out.text.push_back(ed.line_text(i));
    out.raw.emplace_back(ed.line_bytes(i));
  }
  return true;
}

// The subfolders and files of one folder, in name order.
void list_dir(const fs::path& dir, std::vector<fs::path>& files, std::vector<fs::path>& dirs) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    // A link to a folder lands in neither list, so a walk cannot leave the tree through it or run
    // in a circle. A link to a regular file is still listed as a file.
    if (it->is_directory(e2) && !it->is_symlink(e2)) {
      dirs.push_back(it->path());
    } else if (it->is_regular_file(e2)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
}

// Puts the files of a folder before those of its subfolders. `depth_left` 0 stops at this folder,
// 6 goes six levels below it, and a negative number stays -1 all the way down, which means no
// limit.
void walk_into(const fs::path& dir, int depth_left, std::vector<fs::path>& out) {
  std::vector<fs::path> files, dirs;
  list_dir(dir, files, dirs);
  out.insert(out.end(), files.begin(), files.end());
  if (depth_left == 0) return;
  for (const auto& d : dirs) walk_into(d, depth_left < 0 ? -1 : depth_left - 1, out);
}

// The named file in the root, else in the first folder of a top-down walk
// that holds it (exact name).
std::optional<fs::path> find_named(const fs::path& root, const std::string& name) {
  std::error_code ec;
  if (fs::is_regular_file(root / platform::path_from_utf8(name), ec)) return root / platform::path_from_utf8(name);
  std::function<std::optional<fs::path>(const fs::path&)> visit = [&](const fs::path& dir) -> std::optional<fs::path> {
    std::vector<fs::path> files, dirs;
    list_dir(dir, files, dirs);
    // The files of a folder are compared before its subfolders are entered, so a file higher up on
    // the same branch wins over a deeper one. Only the first hit is returned; further files of the
    // same name are not looked at.
    for (const auto& f : files) {
      if (f.filename() == platform::path_from_utf8(name)) return f;
    }
    for (const auto& d : dirs) {
      if (auto hit = visit(d)) return hit;
    }
    return std::nullopt;
  };
  return visit(root);
}

// Holds the rules, one public method per category. Settings and outcome are kept by reference, so
// both must outlive the scanner. The methods share nothing but the outcome's list, and each can
// run without the others.
class Scanner {
 public:
  Scanner(const fs::path& root, const ScanSettings& s, ScanOutcome& o) : root_(root), set_(s), out_(o) {}

  // Appends one finding. Line numbers start at 1, and 0 marks a finding about the file as a whole.
  // `raw` must be the untouched bytes of the line, since the repair is built from them, and
  // `next_raw` is needed only by S3.
  void add(const char* rule, const char* sev, const char* cat, const fs::path& file, int line, std::string desc,
           bool fixable, std::string content = {}, std::string raw = {}, std::string next_raw = {}) {
    ScanFinding f;
    f.rule = rule;
    f.severity = sev;
    f.category = cat;
    f.file = platform::path_to_utf8(file);
    f.line = line;
    f.description = std::move(desc);
    f.fixable = fixable;
    f.content = std::move(content);
    f.raw = std::move(raw);
    f.next_raw = std::move(next_raw);
    out_.findings.push_back(std::move(f));
  }

  // Looks up each known gate file and tests its lines against G1 (password), G2 (port) and G3
  // (access from any address). The tests are independent, so one line can give several findings. A
  // file that is absent or unreadable is passed over.
  void gateway() {
    // A name is looked for anywhere in the tree; a path (with "/") only at
    // that place, letter case aside: real gates keep a Config.ini of their
    // own in their folder, and the root has another one.
    static const std::pair<const char*, const char*> files[] = {{"LoginSrv.ini", "登录网关"},
                                                                 {"GameGate.ini", "游戏网关"},
                                                                 {"SelGate.ini", "角色网关"},
                                                                 {"DBServer.ini", "数据库网关"},
                                                                 {"LoginGate.ini", "登录网关"},
                                                                 {"LoginGate/Config.ini", "登录网关"},
                                                                 {"SelGate/Config.ini", "角色网关"},
                                                                 {"RunGate/Config.ini", "游戏网关"},
                                                                 {"RunGate/RunGate.ini", "游戏网关"}};
    // Without a replacement password there is nothing to write, so password findings are still
    // reported but not offered for repair.
    const bool pw_fix = !set_.new_password.empty();
    for (const auto& [name, kind] : files) {
      std::optional<fs::path> path;
      if (std::string_view(name).find('/') == std::string_view::npos) {
        path = find_named(root_, name);
      } else if (TreePath tp = resolve_in_tree(root_, name); tp.ok && tp.exists) {
        path = tp.path;
      }
      ReadFile rf;
      if (!path || !read_lines(*path, rf)) continue;
      for (size_t i = 0; i < rf.text.size(); ++i) {
        const std::string& line = rf.text[i];
        const std::string low = ascii_lower(line);
        const std::string t(trim(line));
        const bool has_eq = contains(line, "=");
        const int n = static_cast<int>(i + 1);
        if (gate_password_line(line)) {
          // A value under 4 characters is weak even when no default list is configured, and so is
          // an empty one, with its length of 0.
          const bool weak = has_eq && char_count(value_after_last_eq(line)) < 4;
          if (any_entry_after_eq(line, set_.gate_passwords) || weak) {
            const std::string shown = mask_value(t);
            // Description and content are masked because they are meant for display. The raw bytes
            // go in unmasked, as the repair has to compare them with the file.
            add("G1", "高危", "网关漏洞", *path, n, format_text("%s存在默认或弱密码：%s", kind, shown.c_str()), pw_fix,
                mask_value(line), rf.raw[i]);
          }
        }
        if (contains(low, "port") && has_eq) {
          const std::string v = value_after_last_eq(line);
          // Only a value made up of digits is judged, so a port line holding a name or a list
          // gives no finding. `Port=70000` is reported, `Port=7000` is not.
          if (all_digits(v) && port_out_of_range(v)) {
            add("G2", "严重", "网关漏洞", *path, n, format_text("%s端口配置错误：%s", kind, t.c_str()), true, line, rf.raw[i]);
          }
        }
        if (contains(low, "ip") && (contains(low, "allow") || contains(low, "limit")) &&
            (contains(line, "=0.0.0.0") || contains(line, "=*"))) {
          add("G3", "中危", "网关漏洞", *path, n, format_text("%s未限制IP访问：%s", kind, t.c_str()), true, line, rf.raw[i]);
        }
      }
    }
  }

  // Tests the main configuration files for C1 (GM password), C2 (database password) and C3 (remote
  // management switched on). Unlike the gates, each name here is searched through the whole tree,
  // and the first file found is the one read.
  void configuration() {
    static const char* const files[] = {"!Setup.ini", "Setup.ini", "M2Server.ini", "Mir200.ini", "GameCenter.ini",
                                        "Config.ini"};
    const bool pw_fix = !set_.new_password.empty();
    for (const char* name : files) {
      auto path = find_named(root_, name);
      ReadFile rf;
      if (!path || !read_lines(*path, rf)) continue;
      for (size_t i = 0; i < rf.text.size(); ++i) {
        const std::string& line = rf.text[i];
        const std::string low = ascii_lower(line);
        const std::string t(trim(line));
        const bool has_eq = contains(line, "=");
        const int n = static_cast<int>(i + 1);
        // C1 goes by the configured list alone. With an empty gm_passwords it reports nothing,
        // because it has no length test like the one for C2 below.
        if ((contains(low, "gmpassword") || contains(low, "gm_pass")) && any_entry_after_eq(line, set_.gm_passwords)) {
          add("C1", "严重", "配置漏洞", *path, n, format_text("GM密码为默认值：%s", mask_value(t).c_str()), pw_fix,
              mask_value(line), rf.raw[i]);
        }
        if (contains(low, "dbpassword") || contains(low, "db_pass") || contains(low, "sqlpassword")) {
          // The test for "=" matters here: value_after_last_eq gives an empty string for a line
          // without one, and a mere mention of the key, such as a comment, would otherwise count
          // as a weak password.
          const bool weak = has_eq && char_count(value_after_last_eq(line)) < 4;
          if (any_entry_after_eq(line, set_.db_passwords) || weak) {
            add("C2", "严重", "配置漏洞", *path, n, format_text("数据库密码为默认或弱密码：%s", mask_value(t).c_str()), pw_fix,
                mask_value(line), rf.raw[i]);
          }
        }
        if (contains(low, "remote") && (contains(low, "admin") || contains(low, "manage")) &&
            (contains(line, "=1") || contains(line, "=true") || contains(line, "=yes"))) {
          add("C3", "高危", "配置漏洞", *path, n, format_text("远程管理已开启，存在安全风险：%s", t.c_str()), true, line,
              rf.raw[i]);
        }
      }
    }
  }

  // Runs script_file over four script folders below Mir200/Envir. A folder that does not exist is
  // skipped, and only names ending in .txt, .qf or .qs in lower case are read.
  void scripts() {
    for (const char* sub : {"MapQuest_def", "QuestDiary", "Market_Def", "MapQuest"}) {
      TreePath tp = resolve_in_tree(root_, std::string("Mir200/Envir/") + sub);
      std::error_code ec;
      if (!tp.ok || !tp.exists || !fs::is_directory(tp.path, ec)) continue;
      for (const auto& file : walk_files_sorted(tp.path)) {
        const std::string name = platform::path_to_utf8(file.filename());
        if (!ends_with(name, ".txt") && !ends_with(name, ".qf") && !ends_with(name, ".qs")) continue;
        script_file(file);
        // The cap is tested after a whole file, so the list can end somewhat above it. It counts
        // findings of earlier categories too, since the list is shared. Reaching it ends only the
        // scripts; the categories after it still run.
        if (out_.findings.size() > SCAN_FINDING_CAP) {
          out_.capped = true;
          return;
        }
      }
    }
  }

  // Goes over the lines twice. The first pass counts the blocks and collects the labels, the
  // second checks jumps and empty blocks. Labels have to be complete first, because a GOTO may
  // point to one further down.
  void script_file(const fs::path& file) {
    ReadFile rf;
    if (!read_lines(file, rf)) return;
    size_t ifs = 0, acts = 0;
    std::set<std::string> labels;
    for (const auto& line : rf.text) {
      for (size_t p = line.find("#IF"); p != std::string::npos; p = line.find("#IF", p + 3)) ++ifs;
      for (size_t p = line.find("#ACT"); p != std::string::npos; p = line.find("#ACT", p + 4)) ++acts;
      if (!line.empty() && line[0] == '[') {
        std::string_view l = trim(line);
        while (!l.empty() && (l.front() == '[' || l.front() == ']')) l.remove_prefix(1);
        while (!l.empty() && (l.back() == '[' || l.back() == ']')) l.remove_suffix(1);
        // The brackets are taken off so a label compares equal to a jump target: `[@main]` is
        // stored as `@main`, which is the last field of `GOTO @main`.
        labels.emplace(l);
      }
    }
    if (ifs != acts) {
      add("S1", "高危", "脚本BUG", file, 0, format_text("脚本中 #IF(%zu) 和 #ACT(%zu) 数量不匹配", ifs, acts), false);
    }
    for (size_t i = 0; i < rf.text.size(); ++i) {
      const std::string& line = rf.text[i];
      const std::string t(trim(line));
      const int n = static_cast<int>(i + 1);
      if (contains(ascii_lower(line), "goto") && contains(line, "@")) {
        auto fields = split_fields(t);
        std::string target = fields.empty() ? std::string() : std::string(fields.back());
        // The target is the last field of the line and must match a label of this same file
        // exactly, letter case included. Targets that begin with ".." are not checked.
        if (!target.empty() && !target.starts_with("..") && !labels.count(target)) {
          add("S2", "中危", "脚本BUG", file, n, format_text("GOTO 跳转到未定义的标签：%s", t.c_str()), false, line, rf.raw[i]);
        }
      }
      // The block counts as empty when the next line is blank or opens another section. An #ACT on
      // the last line is not reported, as there is no next line whose bytes the repair could
      // compare.
      if (t == "#ACT" && i + 1 < rf.text.size()) {
        const std::string next(trim(rf.text[i + 1]));
        if (next.empty() || next == "#IF" || next == "#ELSEACT" || next == "#ELSE") {
          add("S3", "低危", "脚本BUG", file, n, "#ACT 块为空，没有执行内容", true, line, rf.raw[i], rf.raw[i + 1]);
        }
      }
    }
  }

  void leftovers() {
    for (const auto& file : walk_files_sorted(root_, 6)) {
      const std::string name = platform::path_to_utf8(file.filename());
      if (ends_with(name, ".bak") || ends_with(name, ".backup") || ends_with(name, ".old") || ends_with(name, ".orig")) {
        add("X1", "中危", "安全漏洞", file, 0, format_text("存在备份文件，可能泄露敏感信息：%s", name.c_str()), false);
      }
    }
    for (const char* name : {"accounts.txt", "users.txt", "gm.txt", "admin.txt"}) {
      std::error_code ec;
      if (fs::is_regular_file(root_ / platform::path_from_utf8(name), ec)) {
        add("X2", "高危", "安全漏洞", root_ / platform::path_from_utf8(name), 0, format_text("存在明文凭据文件：%s", name), false);
      }
    }
  }

  // Reads the drop tables under MonItems. Only lines of three or more fields that end in a number
  // count as entries, so headings and blank lines fall out by themselves.
  void drops() {
    TreePath tp = resolve_in_tree(root_, "Mir200/Envir/MonItems");
    std::error_code ec;
    if (!tp.ok || !tp.exists || !fs::is_directory(tp.path, ec)) return;
    for (const auto& file : walk_files_sorted(tp.path)) {
      if (!ends_with(platform::path_to_utf8(file.filename()), ".txt")) continue;
      ReadFile rf;
      if (!read_lines(file, rf)) continue;
      for (size_t i = 0; i < rf.text.size(); ++i) {
        auto fields = split_fields(rf.text[i]);
        if (fields.size() < 3 || !all_digits(fields.back())) continue;
        const std::string t(trim(rf.text[i]));
        std::string_view last = fields.back();
        size_t z = 0;
        while (z < last.size() && last[z] == '0') ++z;
        std::string_view sig = last.substr(z);
        const int n = static_cast<int>(i + 1);
        if (sig.empty()) {
          // Nothing is left after dropping the leading zeros, so the number was 0, however many
          // zeros were written.
          add("P2", "提示", "参数错误", file, n, format_text("爆率为0，该物品不会掉落：%s", t.c_str()), true, rf.text[i],
              rf.raw[i]);
        } else if (sig.size() > 6 || (sig.size() == 6 && sig > "100000")) {
          // Too long for an int: the description shows the digits as written.
          add("P1", "低危", "参数错误", file, n,
              format_text("爆率设置过高（%s），可能影响游戏平衡：%s", std::string(sig).c_str(), t.c_str()), true, rf.text[i],
              rf.raw[i]);
        }
      }
    }
  }

 private:
  fs::path root_;
  // References to objects of the caller; scan_version keeps both alive for the whole scan.
  const ScanSettings& set_;
  ScanOutcome& out_;
};

// The bytes of `text` in the file's encoding.
std::string encode_for(const LineEditor& ed, std::string_view text) {
  return ed.encoding() == LineEditor::Encoding::Utf8 ? std::string(text) : encode_gbk(text);
}

// The new bytes of a repaired line, or nothing when the rule has no line repair.
std::optional<std::string> repaired_bytes(const ScanFinding& f, const LineEditor& ed, const ScanSettings& s) {
  const std::string& raw = f.raw;
  auto up_to_eq = [&](std::string_view value) -> std::optional<std::string> {
    size_t eq = raw.find('=');
    if (eq == std::string::npos) return std::nullopt;
    // Everything after the first "=" is replaced, blanks and trailing text included: `Port =
    // 70000` becomes `Port =7000`. Trail bytes in GBK start at 0x40, so the search for "=" cannot
    // hit the second half of a character.
    return raw.substr(0, eq) + "=" + encode_for(ed, value);
  };
  if (f.rule == "G1" || f.rule == "C1" || f.rule == "C2") {
    if (s.new_password.empty()) return std::nullopt;
    return up_to_eq(s.new_password);
  }
  if (f.rule == "G2") return up_to_eq("7000");
  if (f.rule == "G3") return up_to_eq("127.0.0.1");
  if (f.rule == "C3") return up_to_eq("0");
  if (f.rule == "P1" || f.rule == "P2") {
    // Only the last field's bytes change; the fields before it keep theirs.
    size_t end = raw.size();
    while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && raw[start - 1] != ' ' && raw[start - 1] != '\t') --start;
    if (start == end) return std::nullopt;
    // Blanks after the number are kept too. For P2, `Sword 1 0` becomes `Sword 1 1000`; for P1 the
    // last field becomes 50000.
    return raw.substr(0, start) + (f.rule == "P1" ? "50000" : "1000") + raw.substr(end);
  }
  return std::nullopt;
}

}  // namespace

std::string local_time_text(const char* f) {
  std::time_t t = std::time(nullptr);
  const std::tm tm = platform::local_time(t);
  char buf[64];
  // strftime returns 0 when the result does not fit into the buffer, and the text is then empty
  // instead of cut off.
  size_t n = std::strftime(buf, sizeof buf, f, &tm);
  return std::string(buf, n);
}

// Lists the files below a folder in a fixed order, so repeated scans of an unchanged tree give
// findings in the same order. A folder that cannot be read adds nothing and raises no error.
std::vector<fs::path> walk_files_sorted(const fs::path& dir, int max_depth) {
  std::vector<fs::path> out;
  walk_into(dir, max_depth, out);
  return out;
}

// The positions in `categories` stand for gates, configuration, scripts, leftovers and drops, and
// the findings come out in that order. The severities are counted once at the end, by comparing
// text, so a severity string in `add` must match an entry of SCAN_SEVERITIES or it is missing from
// the counts.
ScanOutcome scan_version(const fs::path& root, const std::array<bool, 5>& categories, const ScanSettings& settings) {
  ScanOutcome o;
  Scanner s(root, settings, o);
  if (categories[0]) s.gateway();
  if (categories[1]) s.configuration();
  if (categories[2]) s.scripts();
  if (categories[3]) s.leftovers();
  if (categories[4]) s.drops();
  for (const auto& f : o.findings) {
    for (size_t i = 0; i < SCAN_SEVERITIES.size(); ++i) {
      if (f.severity == SCAN_SEVERITIES[i]) ++o.per_severity[i];
    }
  }
  return o;
}

// The severity names are fixed in the text while the numbers are taken by position, so both have
// to follow the order of SCAN_SEVERITIES.
std::string scan_status_line(const ScanOutcome& o) {
  const auto& c = o.per_severity;
  return format_text("扫描完成！共发现 %zu 个问题（严重:%d 高危:%d 中危:%d 低危:%d 提示:%d）", o.findings.size(), c[0], c[1],
             c[2], c[3], c[4]);
}

// Tells the operator which checks could not run, so that a short list of findings is not mistaken
// for a full check. With no default list at all there is one general note, otherwise one naming
// just the lists that are empty.
std::vector<std::string> scan_settings_notes(const ScanSettings& s) {
  std::vector<std::string> notes;
  if (!s.any_list()) {
    notes.push_back(
        "未配置默认密码清单（deploy.json 的 scan_gate_passwords、scan_gm_passwords、scan_db_passwords），"
        "默认密码检查未执行，只检查少于4个字符的弱密码");
  } else {
    std::vector<std::string> missing;
    if (s.gate_passwords.empty()) missing.push_back("scan_gate_passwords");
    if (s.gm_passwords.empty()) missing.push_back("scan_gm_passwords");
    if (s.db_passwords.empty()) missing.push_back("scan_db_passwords");
    if (!missing.empty()) {
      std::string m;
      for (const auto& k : missing) m += (m.empty() ? "" : "、") + k;
      notes.push_back("deploy.json 未配置 " + m + "，对应的默认密码检查未执行");
    }
  }
  if (s.new_password.empty()) {
    notes.push_back("未配置替换密码（deploy.json 的 scan_new_password），密码问题不能自动修复");
  }
  return notes;
}

// The repaired mark is asked first, so a finished finding shows what was done to it and no longer
// what could be done.
std::string fixable_text(const ScanFinding& f) {
  if (f.repaired) return f.whole_file() ? "已隔离" : "已修复";
  if (f.whole_file()) return "隔离";
  return f.fixable ? "是" : "否";
}

// Uses the same conditions as the filter at the start of repair_findings, so the choice offered
// and the work done agree. Change both together.
std::vector<size_t> repairable_indices(const std::vector<ScanFinding>& findings) {
  std::vector<size_t> out;
  for (size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].fixable && !findings[i].repaired && !findings[i].whole_file() && findings[i].line > 0) {
      out.push_back(i);
    }
  }
  return out;
}

// Each file is opened once, gets its chosen repairs in memory and is saved once. Whatever cannot
// be done adds a text to `problems` and the rest goes on. The return value counts only repairs
// that reached the disk.
int repair_findings(std::vector<ScanFinding>& findings, const std::vector<size_t>& indices, const ScanSettings& settings,
                    std::vector<std::string>& problems) {
  // Per file, the findings from the bottom up, so an inserted line never moves one still to come.
  std::map<std::string, std::vector<size_t>> by_file;
  for (size_t i : indices) {
    if (i >= findings.size()) continue;
    const ScanFinding& f = findings[i];
    // Indices that are out of range or not open to a line repair are dropped without a message.
    if (!f.fixable || f.repaired || f.whole_file() || f.line <= 0) continue;
    by_file[f.file].push_back(i);
  }
  int repaired = 0;
  for (auto& [file, list] : by_file) {
    const std::string name = platform::path_to_utf8(platform::path_from_utf8(file).filename());
    std::error_code ec;
    if (!fs::is_regular_file(platform::path_from_utf8(file), ec)) {
      problems.push_back("文件不存在：" + file);
      continue;
    }
    LineEditor ed;
    Result r = ed.open(platform::path_from_utf8(file));
    if (!r.ok) {
      problems.push_back(r.message);
      continue;
    }
    // The sort is stable, so for two findings on one line the one earlier in `indices` is applied
    // and the other is reported as already changed.
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) { return findings[a].line > findings[b].line; });
    std::vector<size_t> done;
    std::set<size_t> touched;  // a line already changed in this run is not changed again
    for (size_t i : list) {
      const ScanFinding& f = findings[i];
      const size_t idx = static_cast<size_t>(f.line - 1);
      if (idx >= ed.line_count()) {
        problems.push_back(format_text("%s 第%d行已不存在", name.c_str(), f.line));
        continue;
      }
      if (touched.count(idx)) {
        problems.push_back(format_text("%s 第%d行已由另一项修复改动", name.c_str(), f.line));
        continue;
      }
      Result e;
      if (f.rule == "S3") {
        // Inserted only while the empty block is still as scanned: a second run finds the SENDMSG line there.
        if (idx + 1 >= ed.line_count() || ed.line_bytes(idx) != f.raw || ed.line_bytes(idx + 1) != f.next_raw) {
          problems.push_back(format_text("%s 第%d行已改变，未修复", name.c_str(), f.line));
          continue;
        }
        e = ed.insert_line(idx + 1, "    SENDMSG 0 提示");
      } else {
        auto bytes = repaired_bytes(f, ed, settings);
        if (!bytes) {
          problems.push_back(format_text("%s 第%d行没有可用的修复", name.c_str(), f.line));
          continue;
        }
        // Happens when the line already holds the replacement, for instance a new password that is
        // itself listed as a default. It is reported and not counted as a repair.
        if (*bytes == f.raw) {
          problems.push_back(format_text("%s 第%d行已是修复后的内容", name.c_str(), f.line));
          continue;
        }
        e = ed.replace_line_raw(idx, f.raw, *bytes);
      }
      if (!e.ok) {
        problems.push_back(format_text("%s 第%d行：%s", name.c_str(), f.line, e.message.c_str()));
        continue;
      }
      touched.insert(idx);
      done.push_back(i);
    }
    // When no repair of the file went through, it is not written at all.
    if (done.empty()) continue;
    Result s = ed.save();
    if (!s.ok) {
      problems.push_back(s.message);
      continue;
    }
    // Marked only after a successful save. If saving fails, the findings of this file stay open
    // and can be chosen again.
    for (size_t i : done) findings[i].repaired = true;
    repaired += static_cast<int>(done.size());
  }
  return repaired;
}

// Tests on the disk as well, so files removed since the scan are no longer offered.
std::vector<size_t> quarantine_candidates(const std::vector<ScanFinding>& findings) {
  std::vector<size_t> out;
  for (size_t i = 0; i < findings.size(); ++i) {
    std::error_code ec;
    if (findings[i].whole_file() && !findings[i].repaired && fs::is_regular_file(platform::path_from_utf8(findings[i].file), ec)) {
      out.push_back(i);
    }
  }
  return out;
}

// Moves whole files into a new folder named after the version and the current time, below the
// quarantine root. One file that fails does not stop the others; it is listed in the message with
// its reason.
Result quarantine_files(std::vector<ScanFinding>& findings, const std::vector<size_t>& indices, const fs::path& root,
                        const fs::path& quarantine_root) {
  std::error_code ec;
  const fs::path root_abs = fs::weakly_canonical(root, ec);
  const fs::path base =
      quarantine_root / platform::path_from_utf8(platform::path_to_utf8(root_abs.filename()) + "_" + local_time_text("%Y%m%d_%H%M%S"));
  const fs::path qbase = fs::weakly_canonical(quarantine_root, ec);
  if (!qbase.empty() && !root_abs.empty()) {
    // A relative path that does not begin with ".." lies inside. For root `/v/a`, `/v/a/q` gives
    // `q` and is refused, while `/v/q` gives `../q` and is accepted. Inside the version, a later
    // scan would find the moved files again.
    auto rel = qbase.lexically_relative(root_abs);
    if (!rel.empty() && *rel.begin() != "..") return Result::error("隔离文件夹不能放在版本目录里面：" + platform::path_to_utf8(qbase));
  }
  int moved = 0;
  std::vector<std::string> failed;
  for (size_t i : indices) {
    if (i >= findings.size() || !findings[i].whole_file()) continue;
    const fs::path file = platform::path_from_utf8(findings[i].file);
    // The path relative to the version is kept below the quarantine folder, so `Mir200/x.bak` and
    // `Envir/x.bak` do not collide. A file outside the version is refused, as its path would climb
    // out of the quarantine folder.
    fs::path rel = fs::weakly_canonical(file, ec).lexically_relative(root_abs);
    if (rel.empty() || *rel.begin() == "..") {
      failed.push_back(platform::path_to_utf8(file.filename()) + "（不在版本目录内）");
      continue;
    }
    const fs::path target = base / rel;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      failed.push_back(platform::path_to_utf8(file.filename()) + "（" + ec.message() + "）");
      continue;
    }
    // A rename may replace an existing target without asking, so a taken name is treated as a
    // failure and both files stay.
    if (fs::exists(target, ec)) {
      failed.push_back(platform::path_to_utf8(file.filename()) + "（隔离文件夹中已有同名文件）");
      continue;
    }
    fs::rename(file, target, ec);
    if (ec) {
      // Another file system: a copy that keeps the time, then the original goes.
      try {
        copy_keep_mtime(file, target);
        fs::remove(file, ec);
        if (ec) {
          // The copy stays in quarantine here, but the finding is not marked, because the original
          // is still in the version.
          failed.push_back(platform::path_to_utf8(file.filename()) + "（已复制到隔离文件夹，但原文件无法移除）");
          continue;
        }
      } catch (const FileError& e) {
        failed.push_back(platform::path_to_utf8(file.filename()) + "（" + e.what() + "）");
        continue;
      }
    }
    findings[i].repaired = true;
    ++moved;
  }
  Result r;
  // With some files failed the result is not ok and a warning, yet `count` still tells how many
  // were moved. `status` carries the quarantine folder by itself, apart from the message.
  r.ok = failed.empty();
  r.severity = failed.empty() ? Severity::Info : Severity::Warning;
  r.count = moved;
  r.status = platform::path_to_utf8(base);
  r.message = format_text("已将 %d 个文件移到隔离文件夹：\n%s", moved, platform::path_to_utf8(base).c_str());
  if (!failed.empty()) {
    r.message += "\n\n以下文件未移动：";
    for (const auto& f : failed) r.message += "\n" + f;
  }
  return r;
}

// Builds the report from the findings as they stand now, so lines repaired since the scan appear
// as repaired. It writes the descriptions, in which the password rules have already masked the
// value, and leaves out `raw`, which holds the password itself.
std::string scan_report(const std::vector<ScanFinding>& findings, const std::string& dir_text, const std::string& when,
                        const ScanSettings& settings) {
  std::string out = "版本漏洞扫描报告\n" + std::string(60, '=') + "\n";
  out += "扫描目录：" + dir_text + "\n";
  out += "扫描时间：" + when + "\n";
  out += format_text("问题总数：%zu\n", findings.size());
  for (const auto& note : scan_settings_notes(settings)) out += "注意：" + note + "\n";
  out += "\n";
  for (size_t i = 0; i < findings.size(); ++i) {
    const auto& f = findings[i];
    out += format_text("%zu. [%s] %s\n", i + 1, f.severity.c_str(), f.category.c_str());
    out += "   文件：" + f.file + "\n";
    out += format_text("   行号：%d\n", f.line);
    out += "   问题：" + f.description + "\n";
    out += "   可修复：" + fixable_text(f) + "\n\n";
  }
  return out;
}

}  // namespace lzk
