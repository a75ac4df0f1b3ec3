/*
 * Runs the JSON document store against real files in temporary folders. A read ends as Missing,
 * Read or Unreadable, and saving depends on that distinction: a readable document is replaced,
 * while an unreadable one is first moved aside under a time-stamped name that the result reports.
 * The shape check passed to a call takes part in this, so valid JSON of the wrong kind counts as
 * unreadable too. A folder at the document's path is neither replaced nor moved. Several tests
 * also compare the names left in the folder, which would reveal a stray temporary or a lost
 * original.
 */
#include "base/json_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/json_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

using test::names_in;

// One row of the read table: the file's bytes and shape check going in, the state, reason and data
// expected back. bytes is a C string, so a row cannot hold a NUL byte.
struct ReadCase {
  const char* name;
  const char* bytes;  // nullptr: no file at all
  JsonShapeCheck check;
  JsonState state;
  const char* reason;  // expected reason (Unreadable) or ""
  const char* data;    // expected document as JSON text (Read) or ""
};

TEST(JsonStore, ReadTellsMissingReadAndUnreadableApart) {
  const ReadCase cases[] = {
      {"missing", nullptr, {}, JsonState::Missing, "", ""},
      {"object", R"({"a": 1, "名": "值"})", require_object, JsonState::Read, "", R"({"a":1,"名":"值"})"},
      {"bom", "\xEF\xBB\xBF{\"a\": [1]}", require_object, JsonState::Read, "", R"({"a":[1]})"},
      {"array when any shape will do", "[1, 2]", {}, JsonState::Read, "", "[1,2]"},
      {"array when an array is required", "[1, 2]", require_array, JsonState::Read, "", "[1,2]"},
      {"array when an object is required", "[1, 2]", require_object, JsonState::Unreadable,
       "内容应为 JSON 对象，实际是数组", ""},
      {"string when an object is required", "\"x\"", require_object, JsonState::Unreadable,
       "内容应为 JSON 对象，实际是字符串", ""},
      {"object when an array is required", "{}", require_array, JsonState::Unreadable,
       "内容应为 JSON 数组，实际是对象", ""},
      // "n" may still start "null": the parser stops at the "o".
      {"garbage", "{not json", {}, JsonState::Unreadable, "JSON 格式错误（第 1 行第 3 列附近）", ""},
      {"error on a later line", "{\n  \"a\": 1,\n  oops\n}", {}, JsonState::Unreadable,
       "JSON 格式错误（第 3 行第 3 列附近）", ""},
      {"truncated", "{\"a\": [1, 2", {}, JsonState::Unreadable, "JSON 格式错误（第 1 行第 12 列附近）", ""},
      {"empty", "", {}, JsonState::Unreadable, "文件是空的", ""},
      {"bom and blanks only", "\xEF\xBB\xBF \r\n", {}, JsonState::Unreadable, "文件是空的", ""},
      {"gbk text", "{\"a\": \"\xBD\xF0\xB1\xD2\"}", {}, JsonState::Unreadable, "不是 UTF-8 编码的 JSON 文件", ""},
      {"two documents", "{} {}", {}, JsonState::Unreadable, "JSON 格式错误（第 1 行第 4 列附近）", ""},
  };
  for (const ReadCase& c : cases) {
    TempDir dir;
    fs::path p = dir.path() / "doc.json";
    // A null pointer leaves the file out, while "" creates one of zero bytes. The first must read
    // as Missing, the second as Unreadable.
    if (c.bytes) write_bytes(p.string(), c.bytes);
    JsonRead r = read_json(p, c.check);
    EXPECT_EQ(r.state, c.state) << c.name;
    // Lines and columns in a reason count from 1. In "{} {}" the second opening brace is column 4;
    // the truncated row has 11 characters, so its error is at column 12, just past the end.
    EXPECT_EQ(r.reason, c.reason) << c.name;
    if (c.state == JsonState::Read) {
      // Compared as parsed values, so spacing in the file does not matter.
      EXPECT_EQ(r.data, Json::parse(c.data)) << c.name;
    } else {
      // Data stays null unless the state is Read, even when the text parsed and only its shape was
      // wrong.
      EXPECT_TRUE(r.data.is_null()) << c.name;
    }
  }
}

// A document nested far deeper than any real one (100,000 arrays: dumping
// or walking it used to end the program) is unreadable before it is parsed;
// the depth check skips brackets inside strings.
TEST(JsonStore, DocumentsNestedTooDeepAreUnreadable) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string at_limit = std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
  // The object adds one level around JSON_MAX_DEPTH arrays, which makes this the smallest nesting
  // that must fail.
  const std::string over = "{\"a\":" + std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']') + "}";
  // The text value holds 500 brackets, an escaped quote and a brace. A check that took the escaped
  // quote for the end of the string would count the brace as a level.
  const std::string brackets_in_text = "{\"a\": \"" + std::string(500, '[') + "\\\"{\"}";
  EXPECT_FALSE(json_within_depth(deep));
  EXPECT_TRUE(json_within_depth(at_limit));
  EXPECT_FALSE(json_within_depth(over));
  EXPECT_TRUE(json_within_depth(brackets_in_text));
  EXPECT_TRUE(Json::parse(brackets_in_text).is_object());
  TempDir dir;
  for (const std::string* text : {&deep, &over}) {
    const fs::path p = dir.path() / "settings.json";
    write_bytes(p.string(), *text);
    JsonRead r = read_json(p);
    EXPECT_EQ(r.state, JsonState::Unreadable);
    EXPECT_EQ(r.reason, JSON_TOO_DEEP);
    // load_json hides the reason and hands back the caller's fallback.
    EXPECT_EQ(load_json(p, Json{{"fallback", 1}}), Json({{"fallback", 1}}));
  }
  // The limit itself is still allowed, by the file reader as well as by the depth check.
  write_bytes((dir.path() / "ok.json").string(), at_limit);
  EXPECT_EQ(read_json(dir.path() / "ok.json").state, JsonState::Read);
}

TEST(JsonStore, ReadOfFolderLinkAndLargeFile) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder.json");
  JsonRead folder = read_json(dir.path() / "folder.json");
  EXPECT_EQ(folder.state, JsonState::Unreadable);
  EXPECT_EQ(folder.reason, "这是一个文件夹，不是文件");

  // A link to nothing is a missing document; a link to a document reads it.
  fs::create_symlink(dir.path() / "nowhere.json", dir.path() / "dangling.json");
  EXPECT_EQ(read_json(dir.path() / "dangling.json").state, JsonState::Missing);
  write_bytes(dir.file("real.json"), R"({"k": true})");
  fs::create_symlink(dir.path() / "real.json", dir.path() / "link.json");
  JsonRead linked = read_json(dir.path() / "link.json", require_object);
  EXPECT_EQ(linked.state, JsonState::Read);
  EXPECT_EQ(linked.data["k"], true);

  // 102 bytes with the two brackets: above the limit of 50 and below the 200 used further down.
  write_bytes(dir.file("big.json"), "[" + std::string(100, ' ') + "]");
  JsonRead big = read_json(dir.path() / "big.json", {}, 50);
  EXPECT_EQ(big.state, JsonState::Unreadable);
  EXPECT_NE(big.reason.find("文件过大"), std::string::npos) << big.reason;
  EXPECT_EQ(read_json(dir.path() / "big.json", {}, 200).state, JsonState::Read);

  // A path through a file is not "missing": something is in the way.
  JsonRead through = read_json(dir.path() / "real.json" / "x.json");
  // Calling this Missing would tell a caller that the place is free for a new document, though a
  // regular file stands where a folder is needed.
  EXPECT_EQ(through.state, JsonState::Unreadable);
  EXPECT_EQ(through.reason, "无法读取：路径中有一段不是目录");
}

TEST(JsonStore, SaveFormatsAtomicallyAndKeepsPermissions) {
  TempDir dir;
  fs::path p = dir.path() / "versions.json";
  write_bytes(p.string(), R"({"old": 1})");
  // A mode unlike the usual 0644 for new files, so the check below shows that the old file's mode
  // was carried over.
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  Json doc = Json::object();
  doc["名称"] = "传奇";
  doc["list"] = Json::array({1, "二"});
  JsonWrite w = write_json(p, doc, require_object);
  EXPECT_TRUE(w.ok) << w.message;
  EXPECT_EQ(w.message, "");
  EXPECT_EQ(w.aside, "");
  // Fixes the saved format: two spaces of indent, Chinese text unescaped and no final line end.
  // Keys keep the order they were added in; sorted, "list" would come first.
  EXPECT_EQ(file_bytes(p.string()), "{\n  \"名称\": \"传奇\",\n  \"list\": [\n    1,\n    \"二\"\n  ]\n}");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"versions.json"});  // no temporary left
  JsonRead back = read_json(p, require_object);
  ASSERT_EQ(back.state, JsonState::Read);
  EXPECT_EQ(back.data, doc);

  // A new document in a folder that does not exist: a failure with a reason.
  JsonWrite missing_dir = write_json(dir.path() / "no" / "such.json", doc);
  EXPECT_FALSE(missing_dir.ok);
  // The message names only the file, not its whole path.
  EXPECT_EQ(missing_dir.message, "保存 such.json 失败：文件或目录不存在");
}

// A file that read_json would call Unreadable under the given check. The "wrong shape" row is
// valid JSON and fails only because of require_object.
struct AsideCase {
  const char* name;
  const char* bytes;
  JsonShapeCheck check;
};

TEST(JsonStore, NeverWritesOverAnUnreadableFile) {
  const AsideCase cases[] = {
      {"garbage", "{broken", {}},
      {"wrong shape", "[1, 2, 3]", require_object},
      {"empty", "", {}},
      {"gbk bytes", "{\"a\": \"\xBD\xF0\"}", {}},
  };
  for (const AsideCase& c : cases) {
    TempDir dir;
    fs::path p = dir.path() / "servers.json";
    write_bytes(p.string(), c.bytes);
    JsonWrite w = write_json(p, Json{{"new", 1}}, c.check);
    ASSERT_TRUE(w.ok) << c.name << ": " << w.message;
    // The save succeeds and still carries a message, so ok alone does not tell a caller that the
    // old file was moved.
    ASSERT_FALSE(w.aside.empty()) << c.name;
    const std::string aside_name = fs::path(w.aside).filename().string();
    EXPECT_TRUE(aside_name.starts_with("servers.json.broken-")) << aside_name;
    // The date in this name serves only for its length: 8 digits, a hyphen and 6 digits. An equal
    // length means no extra suffix was added when the name was free.
    EXPECT_EQ(aside_name.size(), std::string("servers.json.broken-20240101-120000").size()) << aside_name;
    EXPECT_EQ(file_bytes(w.aside), c.bytes) << c.name;
    EXPECT_NE(w.message.find(aside_name), std::string::npos) << w.message;
    EXPECT_TRUE(w.message.starts_with("原来的 servers.json 无法读取（")) << w.message;
    EXPECT_EQ(file_bytes(p.string()), "{\n  \"new\": 1\n}") << c.name;
    // Exactly the new document and the moved one.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"servers.json", aside_name})) << c.name;
  }
}

TEST(JsonStore, SetAsideNamesAreUniqueAndReadableFilesStay) {
  TempDir dir;
  fs::path p = dir.path() / "items.json";
  // Taken names for this second and the next: the move must pick another one.
  std::set<std::string> taken;
  // Two seconds are covered because the clock may tick between taking the names and the move.
  for (int ahead = 0; ahead < 2; ++ahead) {
    std::time_t t = std::time(nullptr) + ahead;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    // Must match the stamp format of the real names, or the files made here would block nothing.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string name = std::string("items.json.broken-") + stamp;
    write_bytes(dir.file(name), "earlier");
    taken.insert(name);
  }
  write_bytes(p.string(), "{oops");
  JsonWrite first = set_aside_unreadable(p);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(file_bytes(first.aside), "{oops");
  EXPECT_FALSE(taken.count(fs::path(first.aside).filename().string()));
  // A rename onto a taken name would silently replace that earlier file, so its bytes are checked
  // too.
  for (const std::string& name : taken) EXPECT_EQ(file_bytes(dir.file(name)), "earlier");

  // This move will often fall in the same second as the first, so the name just used has to count
  // as taken as well.
  write_bytes(p.string(), "{again");
  JsonWrite second = set_aside_unreadable(p);
  ASSERT_TRUE(second.ok) << second.message;
  EXPECT_NE(second.aside, first.aside);
  EXPECT_EQ(file_bytes(second.aside), "{again");
  EXPECT_EQ(file_bytes(first.aside), "{oops");

  // Nothing to move: a readable file, a missing one.
  write_bytes(p.string(), "{}");
  // Success with an empty aside means there was nothing to move.
  JsonWrite readable = set_aside_unreadable(p, require_object);
  EXPECT_TRUE(readable.ok);
  EXPECT_EQ(readable.aside, "");
  EXPECT_EQ(file_bytes(p.string()), "{}");
  JsonWrite none = set_aside_unreadable(dir.path() / "none.json");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.aside, "");
}

TEST(JsonStore, FolderInThePlaceOfTheDocumentIsNotReplaced) {
  TempDir dir;
  fs::path p = dir.path() / "custom_schemes.json";
  fs::create_directory(p);
  // A file inside shows that the folder was left whole, not removed and made again.
  write_bytes((p / "inside.txt").string(), "keep");
  JsonWrite w = write_json(p, Json::object());
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.message, "未保存：“custom_schemes.json”是一个文件夹，无法保存到这里");
  // Unlike an unreadable file, a folder is not moved aside to make room; the save is refused.
  EXPECT_EQ(w.aside, "");
  EXPECT_TRUE(fs::is_directory(p));
  EXPECT_EQ(file_bytes((p / "inside.txt").string()), "keep");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"custom_schemes.json"});
}

}  // namespace
}  // namespace lzk
