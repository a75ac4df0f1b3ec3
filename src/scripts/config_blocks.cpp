/*
 * Builds the text blocks for maps and NPCs from the dialogs' typed fields, and checks those fields
 * before a VersionWriter puts them into server files. The two block functions work on the form
 * alone and return text without touching a file. The two write functions go in a fixed order:
 * fields, then writer and version, then the target file's path, then the call to the writer. The
 * WriteStep they return tells the dialog which of these stages ended the attempt.
 */
#include "scripts/config_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/number_text.h"
#include "base/unicode_text.h"

namespace lzk {

namespace {

constexpr const char kBanner[] = "; ============================================";

std::string t(std::string_view s) { return std::string(trim(s)); }

// Puts the line feed between entries, so an empty entry in a list becomes a blank line in the
// block.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string num(int64_t v) { return std::to_string(v); }

// Rounds down for negative values too, where C++ division would round towards zero: 7 gives 3 and
// -7 gives -4.
int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// In C++ the remainder takes the sign of the dividend, so -3 % 5 is -3 and becomes 2 here. m must
// be greater than zero.
int64_t non_negative_mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Refuses an empty text and also a sign, so "-5" fails. It looks at bytes, so full-width digits
// fail as well.
bool all_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// map_block takes names from the front, so the order decides which monsters a small count gives,
// and the length caps the number of spawns.
constexpr std::array<std::string_view, 10> kMonsters = {"鸡",     "鹿",       "稻草人", "多钩猫", "钉耙猫",
                                                         "半兽人", "森林雪人", "狼",     "毒蜘蛛", "蟒"};

}  // namespace

ConfigBlock map_block(const MapForm& f) {
  ConfigBlock out;
  auto id = read_whole(t(f.map_id));
  auto width = read_whole(t(f.map_width));
  auto height = read_whole(t(f.map_height));
  auto count = read_whole(t(f.monster_count));
  auto reborn = read_whole(t(f.reborn_time));
  // The fields are dereferenced below, so nothing may be built before all five have been read. The
  // block then prints the values read, not the typed text.
  if (!id || !width || !height || !count || !reborn) {
    out.msg = "编号、宽高、数量、刷新时间必须是数字！";
    return out;
  }
  const std::string name = t(f.map_name);
  std::vector<std::string> lines = {kBanner, "; 地图配置：" + name + "（编号" + num(*id) + "）", kBanner};
  lines.insert(lines.end(), {"[" + name + "]", "MapName=" + name, "MapCode=" + num(*id), "MapWidth=" + num(*width),
                             "MapHeight=" + num(*height), "MapType=0", "SafeZoneX=" + num(floor_half(*width)),
                             "SafeZoneY=" + num(floor_half(*height)), "SafeZoneWidth=20", "SafeZoneHeight=20",
                             "NeedLevel=0", "PKZone=1", "", "; ----- 怪物刷新配置 -----"});
  // The count is the number of spawn sections, held to the ten names in the table. Zero or a
  // negative number gives no section, as the loop does not run.
  const int64_t monsters = std::min<int64_t>(*count, static_cast<int64_t>(kMonsters.size()));
  // Leaves 100 free on each side: a width of 500 gives a span of 300, so X runs from 100 to 399.
  // Spawn 6 has an offset of 300, which wraps to 0 and puts X back at 100. The lower limit of 1
  // keeps the modulus from being zero or negative; with a width of 201 or less each spawn gets
  // X=100.
  const int64_t span_x = std::max<int64_t>(1, *width - 200);
  const int64_t span_y = std::max<int64_t>(1, *height - 200);
  for (int64_t i = 0; i < monsters; ++i) {
    // Count grows by two for each section: 5 for the first, 13 for the fifth, 23 for the tenth.
    lines.insert(lines.end(), {"[" + std::string(kMonsters[static_cast<size_t>(i)]) + "]", "Map=" + num(*id),
                               "X=" + num(100 + non_negative_mod(i * 50, span_x)),
                               "Y=" + num(100 + non_negative_mod(i * 30, span_y)), "Range=30",
                               "Count=" + num(5 + 2 * i), "RebornTime=" + num(*reborn), ""});
  }
  out.ok = true;
  out.text = join(lines);
  out.status = "已生成地图配置：" + name + "（编号" + num(*id) + "）";
  return out;
}

ConfigBlock npc_block(const NpcForm& f) {
  ConfigBlock out;
  auto map = read_whole(t(f.map_id));
  auto x = read_whole(t(f.map_x));
  auto y = read_whole(t(f.map_y));
  auto range = read_whole(t(f.range));
  auto dir = read_whole(t(f.direction));
  if (!map || !x || !y || !range || !dir) {
    out.msg = "编号、坐标、范围、朝向必须是数字！";
    return out;
  }
  const std::string name = t(f.npc_name);
  // The heading shows the map number as typed, while the Map= line below prints the value read
  // from it.
  std::vector<std::string> lines = {kBanner, "; NPC配置：" + name + "（地图" + t(f.map_id) + "）", kBanner};
  lines.insert(lines.end(), {"[" + name + "]", "NPCName=" + name,
                             "NPCType=" + std::string(f.merchant ? NPC_MERCHANT : NPC_PLAIN), "Map=" + num(*map),
                             "X=" + num(*x), "Y=" + num(*y), "Direction=" + num(*dir), "ShowName=1", "AutoChat=1", "",
                             "; ----- NPC对话脚本 -----"});
  // The targets in the links must match the section labels: @service and @exit lead from the main
  // page, @main leads back. The doubled backslash is a single one at the end of the line in the
  // script.
  lines.insert(lines.end(), {"[@main]", "#IF", "#SAY", "你好，欢迎来到这里！\\", "我是" + name + "。\\",
                             "有什么可以帮你的吗？\\", "\\", "<查看服务/@service>  <离开/@exit>", "#ACT", "",
                             "[@service]", "#IF", "#SAY", "我可以为你提供以下服务：\\", "\\", "1. 传送服务\\",
                             "2. 物品买卖\\", "3. 装备修理\\", "\\", "<返回/@main>", "#ACT", "", "[@exit]", "#ACT",
                             "CLOSE"});
  out.ok = true;
  out.text = join(lines);
  out.status = "已生成NPC配置：" + name;
  return out;
}

std::string config_field_problem(std::string_view label, std::string_view value) {
  size_t i = 0;
  while (i < value.size()) {
    // Decodes whole characters because a byte test would refuse Chinese text: 图 is E5 9B BE in
    // UTF-8, and 9B would look like a control character. An empty value passes, so callers that
    // need a text test for that themselves.
    uint32_t cp = utf8_next(value, i);
    // Blanks separate the fields of these files: a name with one inside
    // would shift every field after it. Control characters (a line break
    // above all) would split the line itself.
    if (is_space(cp) || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      return std::string(label) + "不能包含空格、制表符或控制字符（服务器的配置文件用空格分隔字段）";
    }
  }
  return "";
}

VersionWrite write_map(VersionWriter* writer, const std::optional<VersionTarget>& version, const MapForm& f) {
  const std::string id = t(f.map_id);
  const std::string name = t(f.map_name);
  const std::string params = t(f.map_params);
  if (!all_ascii_digits(id)) return {WriteStep::invalid, "地图编号必须是数字！"};
  if (name.empty()) return {WriteStep::invalid, "请输入地图名称！"};
  if (auto why = config_field_problem("地图名称", name); !why.empty()) return {WriteStep::invalid, why};
  for (char c : params) {
    // Parameters may contain blanks, unlike the name, so only control characters are refused. The
    // cast matters where char is signed: the bytes of Chinese text would be negative there and
    // count as below 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {WriteStep::invalid, "地图参数不能包含控制字符"};
  }
  // Comes after the field checks, so a wrong field is reported even without a version. It also
  // guards the dereferences of writer and version below.
  if (!writer || !version) return {WriteStep::no_version, std::string(NO_VERSION_MSG)};
  if (version->mapinfo.empty()) return {WriteStep::no_file, "当前版本未找到 MapInfo.txt，无法写入"};
  Result r = writer->add_map(*version, id, name, params);
  return {r.ok ? WriteStep::written : WriteStep::failed, r.message};
}

VersionWrite write_npc(VersionWriter* writer, const std::optional<VersionTarget>& version, const NpcForm& f) {
  // Filled by position, so the order must follow the members of NpcEntry. The numbers stay as
  // trimmed text; read_whole below only tests them.
  NpcEntry e{t(f.npc_name), t(f.map_id), t(f.map_x), t(f.map_y), t(f.script), t(f.range), t(f.direction), f.merchant};
  if (e.name.empty()) return {WriteStep::invalid, "请输入NPC名称！"};
  for (const auto& n : {e.map_id, e.x, e.y, e.range, e.direction}) {
    if (!read_whole(n)) return {WriteStep::invalid, "编号、坐标、范围、朝向必须是数字！"};
  }
  if (auto why = config_field_problem("NPC名称", e.name); !why.empty()) return {WriteStep::invalid, why};
  // The script name may be empty, since config_field_problem lets an empty value through.
  if (auto why = config_field_problem("脚本文件名", e.script); !why.empty()) return {WriteStep::invalid, why};
  if (!writer || !version) return {WriteStep::no_version, std::string(NO_VERSION_MSG)};
  // The merchant flag picks the file that must exist. can_write_npc is content with either of the
  // two, so a version can pass it and still lack the one needed here.
  if (e.merchant && version->merchant.empty()) {
    return {WriteStep::no_file, "当前版本未找到 Merchant.txt，无法写入商人NPC"};
  }
  if (!e.merchant && version->npcs.empty()) return {WriteStep::no_file, "当前版本未找到 Npcs.txt，无法写入NPC"};
  Result r = writer->add_npc(*version, e);
  // The writer's message is passed on unchanged for success and failure alike; only the step tells
  // them apart.
  return {r.ok ? WriteStep::written : WriteStep::failed, r.message};
}

}  // namespace lzk
