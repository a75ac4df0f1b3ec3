/*
 * Runs the zone verbs on one version's zone list. Each verb goes through with_zones, which parses
 * the words, finds the version, takes the lock, loads the list and hands it all to the verb's
 * lambda as a ZoneWork. add and remove edit the loaded list in memory and write it back through
 * save_zones, while list and generate only read it. run_zones is the way in: it moves a leading
 * --version behind the verb and lets dispatch choose from the table in zones_group.
 */
#include "cli/zones_cmd.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>

#include "base/doc_lock.h"
#include "base/number_text.h"
#include "base/platform.h"
#include "versions/version_manager.h"
#include "zones/zone_list.h"

namespace lzk {
namespace {

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// The words of a verb, its zone list and the version folder it lives in.
struct ZoneWork {
  // The words left once the options are taken out, in their given order; for add and remove,
  // pos[0] is the zone.
  std::vector<std::string> pos;
  std::filesystem::path dir;
  ZoneLoad load;
  DocumentLock lock;  // the zone list's, from the read to the save
};

// Parses --version and the words, checks their number, finds the version
// and loads its zone list; a list that cannot be read stops `list` and
// `generate` only.
// `numbers` names a word that is not a whole number where one is needed.
template <class Work>
Status with_zones(std::string_view verb, const std::vector<std::string>& args, bool (*count_ok)(size_t),
                  const char* wrong, Io& io, Work work, std::string (*numbers)(const std::vector<std::string>&) = nullptr) {
  // The lock lives in z, so it stays held until work has returned and its save is over.
  ZoneWork z;
  std::optional<std::string> version;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--version") {
      if (i + 1 >= args.size()) return usage_error(io, "--version 后面需要版本名称");
      // The next word is taken as the name whatever it looks like, and the last --version wins if
      // there are several.
      version = args[++i];
    } else if (s.starts_with("--")) {
      return usage_error(io, "未知选项 " + s);
    } else {
      z.pos.push_back(s);
    }
  }
  if (!count_ok(z.pos.size())) return usage_error(io, wrong);
  // Both checks on the words come before the registry or the disk is touched, so a mistyped
  // command ends as a usage error even when no version is selected.
  if (std::string why = numbers ? numbers(z.pos) : std::string(); !why.empty()) return usage_error(io, why);
  VersionManager reg;
  const VersionRecord* rec = version ? reg.find(*version) : reg.get_current();
  if (!rec) {
    io.err << (version ? "未找到版本：" + *version : std::string("请先导入并选中一个版本")) << "\n";
    return Status::Failed;
  }
  z.dir = platform::path_from_utf8(rec->path);
  // With an error code the query returns false instead of throwing, so an unreadable folder ends
  // in the same message as a missing one.
  std::error_code ec;
  if (!std::filesystem::is_directory(z.dir, ec)) {
    io.err << "版本目录不存在或无法读取：" << rec->path << "\n";
    return Status::Failed;
  }
  // Every verb but list reads and then writes what belongs to the list: one
  // program at a time.
  if (verb != "list") {
    if (std::string why; !z.lock.acquire(z.dir / platform::path_from_utf8(ZONE_FILE), why)) {
      io.err << "错误：" << why << "\n";
      return Status::Failed;
    }
  }
  // Must come after the lock: a list read earlier could be outdated by another program's save,
  // which this verb's own save would then undo.
  z.load = load_zones(z.dir);
  if (z.load.state == JsonState::Unreadable) {
    io.err << ZONE_FILE << " 无法使用（" << z.load.problem << "）";
    if (verb == "list" || verb == "generate") {
      io.err << "\n";
      return Status::Failed;
    }
    io.err << "，按空列表处理；保存前会把原文件改名保留。\n";
  }
  return work(z);
}

bool none(size_t n) { return n == 0; }
bool one(size_t n) { return n == 1; }
// One word is a bare name, four add the three ports, five add the map as well; two or three are
// refused because the ports come all together or not at all.
bool zone_words(size_t n) { return n == 1 || n == 4 || n == 5; }

// The ports of `add NAME GAME DB LOGIN [MAP]` are whole numbers.
std::string port_words(const std::vector<std::string>& pos) {
  const char* labels[] = {"游戏端口", "DB端口", "登录端口"};
  // The bound on pos.size() lets the bare name form pass. pos[0] is the name, so the label for
  // word i is labels[i - 1].
  for (size_t i = 1; i < 4 && i < pos.size(); ++i) {
    if (!read_whole(pos[i])) return std::string(labels[i - 1]) + "「" + pos[i] + "」应为 1–65535 的整数";
  }
  return {};
}

// Turns the result of a save into a verb's status. A successful save may carry a message too; it
// goes to err, so out holds only the verb's own lines.
Status saved(const Result& r, Io& io) {
  if (!r.ok) {
    io.err << r.message << "\n";
    return Status::Failed;
  }
  if (!r.message.empty()) io.err << r.message << "\n";
  return Status::Done;
}

Status cmd_list(const std::vector<std::string>& args, Io& io) {
  return with_zones("list", args, none, "list 不需要参数", io, [&](ZoneWork& w) {
    for (size_t i = 0; i < w.load.zones.size(); ++i) {
      const auto& z = w.load.zones[i];
      // The number printed is the position counted from 1, the same one that remove accepts.
      io.out << i + 1 << "\t" << z.name << "\t" << z.game_port << "\t" << z.db_port << "\t" << z.login_port << "\t"
             << z.map << "\n";
    }
    return Status::Done;
  });
}

Status cmd_generate(const std::vector<std::string>& args, Io& io) {
  return with_zones("generate", args, none, "generate 不需要参数", io, [&](ZoneWork& w) {
    ZoneGenerate g = generate_zones(w.dir, w.load.zones);
    // The log is printed before the outcome is checked, so the lines gathered up to a failure are
    // still shown.
    for (const auto& line : g.log) io.out << line << "\n";
    if (!g.ok) {
      io.err << g.message << "\n";
      return Status::Failed;
    }
    return Status::Done;
  });
}

Status cmd_add(const std::vector<std::string>& args, Io& io) {
  return with_zones("add", args, zone_words, "add 需要 NAME，或 NAME GAME DB LOGIN [MAP]", io, [&](ZoneWork& w) {
    std::vector<ZoneRecord>& zones = w.load.zones;
    // Starts from a full proposal based on the number of existing zones, so whatever the words
    // leave out keeps its default. With four words the map is still the proposed one.
    ZoneRecord z = proposed_zone(zones.size());
    z.name = w.pos[0];
    if (w.pos.size() >= 4) {
      z.game_port = w.pos[1];
      z.db_port = w.pos[2];
      z.login_port = w.pos[3];
    }
    if (w.pos.size() == 5) z.map = w.pos[4];
    // Checks the finished record, defaults included, before it joins the list, so a refused zone
    // never reaches the save.
    if (std::string why = zone_problem(z); !why.empty()) {
      io.err << "错误：" << why << "\n";
      return Status::Failed;
    }
    zones.push_back(z);
    if (Status s = saved(save_zones(w.dir, zones), io); s != Status::Done) return s;
    io.out << "已添加服务器：" << z.name << "（端口" << z.game_port << "）\n";
    return Status::Done;
  }, port_words);
}

Status cmd_remove(const std::vector<std::string>& args, Io& io) {
  return with_zones("remove", args, one, "remove 需要且只需要一个区名或序号", io, [&](ZoneWork& w) {
    std::vector<ZoneRecord>& zones = w.load.zones;
    const std::string& which = w.pos[0];
    // An index equal to zones.size() means "not found" throughout this function.
    size_t index = zones.size();
    for (size_t i = 0; i < zones.size(); ++i) {
      if (zones[i].name == which) {
        index = i;
        break;
      }
    }
    // A name match comes first: a zone called "2" is removed by that name even if it is not
    // second. Only when no name fits are the digits read as a position, and the limit of five
    // digits keeps std::stoul from overflowing.
    if (index == zones.size() && !which.empty() && which.find_first_not_of("0123456789") == std::string::npos &&
        which.size() < 6) {
      const size_t n = std::stoul(which);
      // Positions count from 1, so "0" is refused and "3" gives index 2.
      if (n >= 1 && n <= zones.size()) index = n - 1;
    }
    if (index == zones.size()) {
      // Nothing to remove: the list stays as it is.
      io.err << "未找到服务器：" << which << "，区列表未改动\n";
      return Status::Done;
    }
    // Copied before the erase, because a reference would then show the next zone or nothing valid
    // at all.
    const std::string name = zones[index].name;
    zones.erase(zones.begin() + static_cast<std::ptrdiff_t>(index));
    if (Status s = saved(save_zones(w.dir, zones), io); s != Status::Done) return s;
    io.out << "已删除服务器：" << name << "\n";
    return Status::Done;
  });
}

}  // namespace

const Group& zones_group() {
  // Both tables are static because the group refers to the verbs and is itself returned by
  // reference.
  static const Verb verbs[] = {
      {"list", "list", "每个区一行：序号、名称、游戏端口、DB端口、登录端口、出生地图（以制表符分隔）", cmd_list},
      {"add", "add NAME [GAME DB LOGIN [MAP]]", "添加一个区；端口默认为 7000/6000/5000 加上已有区数，出生地图默认为 0",
       cmd_add},
      {"remove", "remove NAME|序号", "删除一个区（按名称或从 1 起的序号）", cmd_remove},
      {"generate", "generate",
       "在版本目录生成 多区配置（服务器列表.txt、每区 !Setup.ini、\n一键启动所有区.bat、登录选择服务器.txt，GBK 编码、CRLF 换行）",
       cmd_generate},
  };
  static const Group group{
      "zones",
      "zones <命令> ...",
      "版本的多区配置：区列表与生成 多区配置（{verbs}）",
      "<命令> [参数] [--version 名称]",
      "",
      "命令（作用于当前版本，或 --version 指定的版本；区列表保存在版本目录的 多线程负载配置.json）：",
      32,
      "区名只能用可作文件夹名的字符，不能含 & | \" % ^ < > ! * ? 和路径分隔符；端口为 1–65535 的整数；\n"
      "出生地图由字母、数字、下划线或减号组成。\n",
      verbs};
  return group;
}

int run_zones(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // `zones --version NAME VERB …` names the version before the verb.
  size_t first = 0;
  while (first + 1 < args.size() && args[first] == "--version") first += 2;
  // The leading pairs go to the end, where with_zones reads them: "--version A add X" becomes "add
  // X --version A". A --version with no word after it is not moved.
  std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
  words.insert(words.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(first));
  Io io{std::cin, out, err, {}, {}};
  return dispatch(zones_group(), words, io);
}

}  // namespace lzk
