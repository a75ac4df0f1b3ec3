// What the script editor does without its window: the highlighting spans,
// Return's indentation, the map and NPC blocks, the checks before a write
// into a server version, and the bytes a save writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text_codec.h"
#include "base/text_io.h"
#include "scripts/config_blocks.h"
#include "scripts/script_file.h"
#include "scripts/script_highlight.h"
#include "support/temp_dir.h"
#include "support/text_fixture.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::split_lines;
using test::TempDir;
using test::write_bytes;
using T = HighlightTag;

// Start and length of a span count UTF-8 bytes, not characters: <现在出发/@go> is 1 + 12 + 1 + 3 + 1 =
// 18 bytes long, so the link two spaces after it starts at 20.
struct SpanCase {
  std::string line;
  std::vector<HighlightSpan> spans;
};

// A comment or label line is one span that takes in its outer blanks: "  [@main]  " gives 2 + 7 +
// 2 = 11. Commands and variables are tagged only where the line's text begins, or after a keyword
// such as #SAY, whereas links are found further along too. NOT is tagged just when a condition
// follows it.
TEST(Highlight, SpansOfKeywordsWordsAndWholeLines) {
  const std::vector<SpanCase> cases = {
      {"#IF", {{0, 3, T::keyword}}},
      // The first keyword in list order wins: #IFS is tagged over "#IF".
      {"#IFS", {{0, 3, T::keyword}}},
      {"#ACTS", {{0, 4, T::keyword}}},
      {"    #IF", {{4, 3, T::keyword}}},
      {"#elseact", {{0, 8, T::keyword}}},
      {"CHECKGOLD LARGE 5000", {{0, 9, T::condition}, {10, 5, T::condition}}},
      {"  give 屠龙刀 1", {{2, 4, T::action}}},
      // Negation both ways: a leading NOT word, or a ! glued to the condition.
      {"!CHECKNAMELIST ..\\QuestDiary\\a.txt", {{0, 14, T::condition}}},
      {"NOT CHECKNAMELIST ..\\a.txt", {{0, 3, T::condition}, {4, 13, T::condition}}},
      {"not checkitem 木剑 1", {{0, 3, T::condition}, {4, 9, T::condition}}},
      {"NOT", {}},
      {"SENDMSG 5 NOT", {{0, 7, T::action}}},
      {"; ----- 说明 -----", {{0, 20, T::comment}}},
      {"  [@main]  ", {{0, 11, T::label}}},
      {"<现在出发/@go>  <离开/@exit>", {{0, 18, T::link}, {20, 14, T::link}}},
      {"<$USERNAME> 你好", {{0, 11, T::variable}}},
      {"你好<$USERNAME>", {}},
      {"#SAY GIVE", {{0, 4, T::keyword}, {5, 4, T::action}}},
      {"　CHECKITEM", {{3, 9, T::condition}}},  // after an ideographic space (3 bytes)
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(highlight_line(c.line), c.spans) << c.line;
}

// Counts characters here, unlike the byte offsets of the spans: two ideographic spaces give 2
// although they take 6 bytes, and a tab counts as 1. A line of nothing but blanks keeps them all.
TEST(Highlight, ReturnKeepsTheLeadingWhiteSpace) {
  EXPECT_EQ(leading_space_count("      #IF"), 6u);
  EXPECT_EQ(leading_space_count("\t  x"), 3u);
  EXPECT_EQ(leading_space_count("　　对话"), 2u);
  EXPECT_EQ(leading_space_count("x  "), 0u);
  EXPECT_EQ(leading_space_count("    "), 4u);
}

// The prefix is anchored to the start of the line, so "X=" passes over SafeZoneX= and "Map="
// passes over MapName=; the counts below depend on that. Lines come back in file order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : split_lines(text)) {
    if (l.starts_with(prefix)) out.push_back(l);
  }
  return out;
}

TEST(MapBlock, DefaultsGiveTheFullBlock) {
  ConfigBlock b = map_block(MapForm{});
  ASSERT_TRUE(b.ok) << b.msg;
  const std::vector<std::string> head = {
      "; ============================================", "; 地图配置：新地图（编号100）",
      "; ============================================", "[新地图]", "MapName=新地图", "MapCode=100", "MapWidth=500",
      "MapHeight=500", "MapType=0", "SafeZoneX=250", "SafeZoneY=250", "SafeZoneWidth=20", "SafeZoneHeight=20",
      "NeedLevel=0", "PKZone=1", "", "; ----- 怪物刷新配置 -----", "[鸡]", "Map=100", "X=100", "Y=100", "Range=30",
      "Count=5", "RebornTime=60", "", "[鹿]", "Map=100", "X=150", "Y=130"};
  auto lines = split_lines(b.text);
  // The range built below takes head.size() lines, so a shorter text must stop the test first.
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(lines_starting(b.text, "[").size(), 6u);  // the map and five monsters
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(b.status, "已生成地图配置：新地图（编号100）");
}

TEST(MapBlock, Arithmetic) {
  MapForm f;
  f.map_width = "150";  // modulus max(1, 150 - 200) = 1: every X is 100
  f.monster_count = "12";
  ConfigBlock b = map_block(f);
  ASSERT_TRUE(b.ok);
  // Twelve monsters were asked for and ten come out, so the count is capped at ten.
  EXPECT_EQ(lines_starting(b.text, "X="), std::vector<std::string>(10, "X=100"));
  // The tenth row's count: 2 more per row from the 5 of the first row gives 5 + 9 × 2 = 23.
  EXPECT_EQ(lines_starting(b.text, "Count=").back(), "Count=23");
  EXPECT_EQ(lines_starting(b.text, "[").back(), "[蟒]");

  // Starts again from the defaults so that the width and count set above do not carry over.
  f = MapForm{};
  f.map_width = " 501 ";
  f.map_height = "-5";  // halves round toward negative infinity
  f.monster_count = "0";
  b = map_block(f);
  ASSERT_TRUE(b.ok);
  // The blanks around 501 are dropped, and 501 / 2 = 250.5 goes down to 250.
  EXPECT_EQ(lines_starting(b.text, "SafeZoneX="), std::vector<std::string>{"SafeZoneX=250"});
  // -5 / 2 = -2.5 must become -3; plain C++ integer division would cut it to -2.
  EXPECT_EQ(lines_starting(b.text, "SafeZoneY="), std::vector<std::string>{"SafeZoneY=-3"});
  // A count of 0 is valid and leaves no monster rows at all.
  EXPECT_TRUE(lines_starting(b.text, "Map=").empty());

  f = MapForm{};
  f.monster_count = "3";
  f.map_height = "210";  // modulus 10: Y = 100 + (i*30 mod 10)
  b = map_block(f);
  EXPECT_EQ(lines_starting(b.text, "Y="), (std::vector<std::string>{"Y=100", "Y=100", "Y=100"}));
  // The width is still 500, so the modulus is 300 and i × 50 passes through unchanged: 0, 50 and
  // 100 on top of 100.
  EXPECT_EQ(lines_starting(b.text, "X="), (std::vector<std::string>{"X=100", "X=150", "X=200"}));
}

// Goes through the five fields by member pointer. A fresh form for each round leaves one bad field
// at a time, so none can hide behind another's failure.
TEST(MapBlock, NumbersMustBeNumbers) {
  for (auto MapForm::*field : {&MapForm::map_id, &MapForm::map_width, &MapForm::map_height, &MapForm::monster_count,
                               &MapForm::reborn_time}) {
    MapForm f;
    f.*field = "五";
    ConfigBlock b = map_block(f);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.msg, "编号、宽高、数量、刷新时间必须是数字！");
  }
}

// The map number is given with blanks around it and must come out trimmed, even in the heading
// comment. The direction has to be a number, so a compass word is refused.
TEST(NpcBlock, BlockAndNumbers) {
  NpcForm f;
  f.merchant = true;
  f.map_id = " 3 ";
  ConfigBlock b = npc_block(f);
  ASSERT_TRUE(b.ok);
  auto lines = split_lines(b.text);
  EXPECT_EQ(lines[1], "; NPC配置：新手指导员（地图3）");
  EXPECT_EQ(lines_starting(b.text, "NPCType="), std::vector<std::string>{"NPCType=商人NPC"});
  EXPECT_EQ(lines_starting(b.text, "我是"), std::vector<std::string>{"我是新手指导员。\\"});
  EXPECT_EQ(lines_starting(b.text, "<查看"), std::vector<std::string>{"<查看服务/@service>  <离开/@exit>"});
  EXPECT_EQ(lines.back(), "CLOSE");
  EXPECT_EQ(b.status, "已生成NPC配置：新手指导员");
  f.direction = "东";
  EXPECT_EQ(npc_block(f).msg, "编号、坐标、范围、朝向必须是数字！");
}

// The registry's side of a write, as the editor sees it: it records what it
// was asked to write and answers as the registry would.
class RecordingWriter : public VersionWriter {
 public:
  // What current() reports. The tests also hand it to the write functions themselves, which take
  // the target as an argument.
  std::optional<VersionTarget> version;
  // One string per call with the fields joined by "|", so a blank that was not trimmed or a
  // swapped field shows in the comparison. Staying empty proves that a refused form never got this
  // far.
  std::vector<std::string> calls;
  // A fixed text unrelated to the arguments, so a test can tell that the message it gets back is
  // the writer's own.
  Result answer = Result::done("已添加地图：100 新地图");
  std::optional<VersionTarget> current() override { return version; }
  Result add_map(const VersionTarget& v, const std::string& id, const std::string& name,
                 const std::string& params) override {
    calls.push_back("map " + v.name + "|" + id + "|" + name + "|" + params);
    return answer;
  }
  Result add_npc(const VersionTarget& v, const NpcEntry& n) override {
    calls.push_back("npc " + v.name + "|" + n.name + "|" + n.map_id + "|" + n.x + "|" + n.y + "|" + n.script + "|" +
                    n.range + "|" + n.direction + "|" + (n.merchant ? "merchant" : "plain"));
    return answer;
  }
};

struct WriteCase {
  std::string what;
  MapForm form;
  WriteStep step;
  std::string msg;
};

// Each form in the table must be refused with its own message before the writer is called. After
// that come the accepted write, an error from the writer and the cases without a version or a
// file.
TEST(VersionWrites, MapFieldsAreCheckedBeforeTheRegistrySeesThem) {
  RecordingWriter w;
  // The fields are the version's name, its MapInfo.txt, its Npcs.txt and its Merchant.txt; an
  // empty path means that the version has no such file.
  w.version = VersionTarget{"测试服", "/srv/MapInfo.txt", "", ""};
  auto form = [](std::string id, std::string name, std::string params = "") {
    MapForm f;
    f.map_id = std::move(id);
    f.map_name = std::move(name);
    f.map_params = std::move(params);
    return f;
  };
  // Shared by the blank, the tab and the ideographic space. A name of blanks alone trims to
  // nothing and gets the message for a missing name instead.
  const std::string blanks = "地图名称不能包含空格、制表符或控制字符（服务器的配置文件用空格分隔字段）";
  const std::vector<WriteCase> cases = {
      {"letters in the number", form("10a", "沙漠"), WriteStep::invalid, "地图编号必须是数字！"},
      {"signed number", form("-1", "沙漠"), WriteStep::invalid, "地图编号必须是数字！"},
      {"no name", form("100", "  "), WriteStep::invalid, "请输入地图名称！"},
      {"blank inside the name", form("100", "沙漠 地图"), WriteStep::invalid, blanks},
      {"tab inside the name", form("100", "沙漠\t地图"), WriteStep::invalid, blanks},
      {"ideographic space", form("100", "沙漠　地图"), WriteStep::invalid, blanks},
      {"line break in the parameters", form("100", "沙漠", "a\nb"), WriteStep::invalid, "地图参数不能包含控制字符"},
  };
  for (const auto& c : cases) {
    VersionWrite r = write_map(&w, w.version, c.form);
    EXPECT_EQ(r.step, c.step) << c.what;
    EXPECT_EQ(r.msg, c.msg) << c.what;
  }
  EXPECT_TRUE(w.calls.empty());

  // Outer blanks are trimmed from all three fields, but the one inside the parameters stays, since
  // they may hold several values.
  VersionWrite ok = write_map(&w, w.version, form(" 100 ", " 沙漠 ", " 3 4 "));
  EXPECT_EQ(ok.step, WriteStep::written);
  // The form's map is called 沙漠, so 新地图 here shows that the writer's answer is passed on
  // unchanged.
  EXPECT_EQ(ok.msg, "已添加地图：100 新地图");
  EXPECT_EQ(w.calls, std::vector<std::string>{"map 测试服|100|沙漠|3 4"});

  w.answer = Result::error("地图编号 100 已存在：100 旧地图");
  EXPECT_EQ(write_map(&w, w.version, form("100", "沙漠")).step, WriteStep::failed);

  // The missing version has to be noticed before the writer is used, because the writer is null
  // here.
  EXPECT_EQ(write_map(nullptr, std::nullopt, form("100", "沙漠")).step, WriteStep::no_version);
  EXPECT_EQ(write_map(&w, std::nullopt, form("100", "沙漠")).msg, NO_VERSION_MSG);
  // This version has an Npcs.txt and no MapInfo.txt, so maps are refused while plain NPCs stay
  // possible.
  VersionTarget no_file{"测试服", "", "/srv/Npcs.txt", ""};
  VersionWrite missing = write_map(&w, no_file, form("100", "沙漠"));
  EXPECT_EQ(missing.step, WriteStep::no_file);
  EXPECT_EQ(missing.msg, "当前版本未找到 MapInfo.txt，无法写入");
  EXPECT_FALSE(can_write_map(no_file));
  EXPECT_TRUE(can_write_npc(no_file));
}

TEST(VersionWrites, NpcNamesAndScriptNamesStayOneField) {
  RecordingWriter w;
  w.version = VersionTarget{"测试服", "", "/srv/Npcs.txt", ""};
  NpcForm f;
  f.npc_name = "新 手";
  EXPECT_EQ(write_npc(&w, w.version, f).msg, "NPC名称不能包含空格、制表符或控制字符（服务器的配置文件用空格分隔字段）");
  f.npc_name = "新手";
  f.script = "a\tb";
  EXPECT_EQ(write_npc(&w, w.version, f).msg,
            "脚本文件名不能包含空格、制表符或控制字符（服务器的配置文件用空格分隔字段）");
  f.script = "";
  f.map_x = "x";
  EXPECT_EQ(write_npc(&w, w.version, f).msg, "编号、坐标、范围、朝向必须是数字！");
  // Back to a valid coordinate, so the empty name is the fault left to report.
  f.map_x = "330";
  f.npc_name = "";
  EXPECT_EQ(write_npc(&w, w.version, f).msg, "请输入NPC名称！");
  EXPECT_TRUE(w.calls.empty());

  f.npc_name = " 新手 ";
  f.script = " 新手脚本 ";
  f.merchant = true;
  VersionWrite r = write_npc(&w, w.version, f);
  // A merchant goes to Merchant.txt, which this version lacks, even though its Npcs.txt is there.
  // The same form written as a plain NPC succeeds below.
  EXPECT_EQ(r.step, WriteStep::no_file);
  EXPECT_EQ(r.msg, "当前版本未找到 Merchant.txt，无法写入商人NPC");
  f.merchant = false;
  EXPECT_EQ(write_npc(&w, w.version, f).step, WriteStep::written);
  // One entry, although several writes were tried: the merchant without a file never reached the
  // writer. Name and script arrive trimmed.
  EXPECT_EQ(w.calls, std::vector<std::string>{"npc 测试服|新手|0|330|270|新手脚本|0|0|plain"});
  w.version->npcs.clear();
  EXPECT_EQ(write_npc(&w, w.version, f).msg, "当前版本未找到 Npcs.txt，无法写入NPC");
}

// The codec is the one the file was read with, empty for a new text, and lf_only says that its
// lines ended in a bare LF. The lost list names each character that could not be encoded once, in
// order of first appearance, while the bytes hold a ? at every place.
struct SaveCase {
  std::string what;
  std::string codec;
  bool lf_only;
  std::string text;
  std::string bytes;
  std::vector<std::string> lost;
};

// Text in the editor has bare LF line ends. GBK output gets CRLF even when the file had LF,
// whereas a Latin-1 file keeps its own kind. Latin-1 maps each byte to one character, so the
// original bytes come back unchanged; once other characters are typed in, these are written as GBK
// beside the old bytes, so 0xC4 stays 0xC4.
TEST(EditorSave, BytesPerReadCodec) {
  const std::string gbk_text = "[@main]\n#SAY\n你好\\";
  const std::vector<SaveCase> cases = {
      {"GBK stays GBK, CRLF", "gbk", true, gbk_text, encode_gbk("[@main]\r\n#SAY\r\n你好\\"), {}},
      {"UTF-8 becomes GBK", "utf-8", false, gbk_text, encode_gbk("[@main]\r\n#SAY\r\n你好\\"), {}},
      {"a new text is GBK", "", false, "a\nb\n", "a\r\nb\r\n", {}},
      {"characters GBK lacks are named", "utf-8", false, "😀x😀\n€ẞ", encode_gbk("?x?\r\n€?"), {"😀", "ẞ"}},
      {"GB18030 keeps its four-byte characters", "gb18030", false, "😀\n", encode_gb18030("😀\r\n"), {}},
      {"Latin-1 keeps its bytes and LF", "latin-1", true, decode_latin1("\xC4\xE3\x80\xFF\n"), "\xC4\xE3\x80\xFF\n",
       {}},
      {"Latin-1 with CRLF", "latin-1", false, decode_latin1("\xC4\n"), "\xC4\r\n", {}},
      {"typed into Latin-1: GBK", "latin-1", true, decode_latin1("\xC4") + "好😀", "\xC4" + encode_gbk("好") + "?",
       {"😀"}},
  };
  for (const auto& c : cases) {
    EditorSaveBytes b = editor_save_bytes(c.codec, c.lf_only, c.text);
    EXPECT_EQ(b.bytes, c.bytes) << c.what;
    EXPECT_EQ(b.unencodable, c.lost) << c.what;
  }
}

TEST(EditorSave, ReadKeepsWhatTheSaveNeeds) {
  TempDir dir;
  // The byte order mark must be left out of the text, or it would stand before the label on the
  // first line.
  write_bytes(dir.file("bom.txt"), "\xEF\xBB\xBF[@main]\n你好");
  EditorScript s = read_editor_script(dir.file("bom.txt"));
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.codec, "utf-8");
  EXPECT_EQ(s.text, "[@main]\n你好");
  EXPECT_TRUE(s.lf_only);
  write_bytes(dir.file("crlf.txt"), encode_gbk("a\r\nb"));
  EXPECT_FALSE(read_editor_script(dir.file("crlf.txt")).lf_only);
  EditorScript missing = read_editor_script(dir.file("none.txt"));
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.msg.empty());
}

// With true as the last argument, the file's present content is kept as .bak before it is
// replaced. Later writes pass false, so the backup goes on holding the content from before the
// first write.
TEST(EditorSave, FirstWriteKeepsABackupAndFailuresSaySo) {
  TempDir dir;
  const std::string path = dir.file("npc.txt");
  write_bytes(path, "old");
  ASSERT_TRUE(write_editor_script(path, "new", true).ok);
  EXPECT_EQ(file_bytes(path), "new");
  EXPECT_EQ(file_bytes(path + ".bak"), "old");
  ASSERT_TRUE(write_editor_script(path, "newer", false).ok);
  EXPECT_EQ(file_bytes(path + ".bak"), "old");
  // A new file needs no backup.
  ASSERT_TRUE(write_editor_script(dir.file("new.txt"), "x", true).ok);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt.bak")));
  // A folder in the way cannot be written over.
  std::filesystem::create_directory(dir.file("folder.txt"));
  Result r = write_editor_script(dir.file("folder.txt"), "x", false);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("保存失败：")) << r.message;
  // A read-only file is a failure, not something to override.
  ::chmod(path.c_str(), 0444);
  // Replacing the file by a rename would get past mode 0444, since that needs rights on the folder
  // alone; the write has to respect the file's own mode and leave its content as it was.
  Result ro = write_editor_script(path, "x", false);
  EXPECT_FALSE(ro.ok);
  EXPECT_EQ(file_bytes(path), "newer");
}

}  // namespace
}  // namespace lzk
