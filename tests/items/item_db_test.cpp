// The item database: the line parser, the load chain, imports, scans of drop
// folders (real ones among them) and a database file that does not read.
#include "items/item_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/text_codec.h"
#include "core/drop_dir.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

struct LineCase {
  std::string line;
  std::optional<std::string> name;
};

TEST(ParseItemLine, NumbersCountsCommentsAndBrackets) {
  const std::vector<LineCase> cases = {
      {"1. 裁决之杖", "裁决之杖"},
      {"裁决之杖 5", "裁决之杖"},
      {"裁决之杖x5", "裁决之杖"},
      {"裁决之杖,3", "裁决之杖"},
      {"裁决之杖，3", "裁决之杖"},
      {"【裁决之杖】", "裁决之杖"},
      {"裁决之杖 # 战士武器", "裁决之杖"},
      {"  裁决之杖 ; 注释", "裁决之杖"},
      {"3、屠龙刀×2", "屠龙刀"},
      {"2）  (倚天剑) X 10", "倚天剑"},
      {"１２. 龙纹剑 ３", "龙纹剑"},  // full-width digits
      {"// 只有注释", std::nullopt},
      {"# 标题", std::nullopt},
      {"   ", std::nullopt},
      {"7.", std::nullopt},
      {"【】", std::nullopt},
      {"祝福油2", "祝福油2"},   // digits right after the name are part of it
      {"Item2", "Item2"},
      {"屠龙刀 x 2", "屠龙刀"},
      {"BOSS挑战券", "BOSS挑战券"},
      {"1/100 金币", "1"},  // a drop line is not an item list: "/" starts a comment
  };
  for (const auto& c : cases) EXPECT_EQ(_parse_item_line(c.line), c.name) << c.line;
}

TEST(ScanItemName, OddsThenTheRest) {
  const std::vector<LineCase> cases = {
      {"1/100 裁决之杖", "裁决之杖"},
      // The count is not part of the name: bloodhero__176-mir2-red/僵尸1.txt
      // line 1 `1/4	金币	100`, mirbeta__MirServer/牛魔侍卫.txt line 1
      // `10/100     金币 500`.
      {"  1 / 100\t金币 1000", "金币"},
      {"1/4\t金币\t100", "金币"},
      {"10/100     金币 500", "金币"},
      {"1/10 万年雪霜 2 ; 两个", "万年雪霜"},
      {"1／10 屠龙刀", "屠龙刀"},
      {"1/10 屠龙刀 ; 稀有", "屠龙刀"},
      {"1/10 屠龙刀；稀有", "屠龙刀"},
      {"1/10屠龙刀", std::nullopt},  // no white space after the odds
      {"1/10", std::nullopt},
      {";1/10 屠龙刀", std::nullopt},
      {"#CHILD 1/3 RANDOM", std::nullopt},
      {"1:10 屠龙刀", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_item_name(c.line), c.name) << c.line;
}

class ItemDBTest : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(ItemDBTest, WithoutAnyFileTheDefaultsStandAndTheFirstChangeWritesTheOperatorsFile) {
  ItemDB db(dir_.path(), "张三");
  ASSERT_EQ(db.items().size(), 69u);
  EXPECT_EQ(db.items().front(), "裁决之杖");
  EXPECT_EQ(db.items().back(), "双倍掉落券");
  EXPECT_TRUE(names_in(dir_.path()).empty());  // loading writes nothing
  ItemChange c = db.add("  神秘宝箱 ");
  EXPECT_TRUE(c.changed);
  EXPECT_TRUE(c.saved.ok);
  EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"items_张三.json"});
  EXPECT_FALSE(db.add("神秘宝箱").changed);
  EXPECT_FALSE(db.add("   ").changed);
  ItemDB again(dir_.path(), "张三");
  EXPECT_EQ(again.items().size(), 70u);
  EXPECT_EQ(again.items().back(), "神秘宝箱");
  const std::string text = file_bytes(file("items_张三.json"));
  EXPECT_TRUE(text.starts_with("[\n  \"裁决之杖\",\n")) << text.substr(0, 40);
}

TEST_F(ItemDBTest, LoadChainOwnThenSharedThenDefaults) {
  write_bytes(file("items.json"), R"(["共享甲", "  共享乙 ", "", 42, "共享甲"])");
  ItemDB shared(dir_.path(), "alice");
  EXPECT_EQ(shared.items(), (std::vector<std::string>{"共享甲", "共享乙", "42"}));
  write_bytes(file("items_alice.json"), R"({"items": ["自己的"]})");
  EXPECT_EQ(ItemDB(dir_.path(), "alice").items(), std::vector<std::string>{"自己的"});
  // An object is accepted as one's own file but not as the shared one.
  write_bytes(file("items.json"), R"({"items": ["共享甲"]})");
  EXPECT_EQ(ItemDB(dir_.path(), "bob").items().size(), 69u);
  EXPECT_EQ(ItemDB(dir_.path()).items(), std::vector<std::string>{"共享甲"});
  // An empty own list falls through to the shared one.
  write_bytes(file("items.json"), R"(["共享甲"])");
  write_bytes(file("items_alice.json"), "[]");
  EXPECT_EQ(ItemDB(dir_.path(), "alice").items(), std::vector<std::string>{"共享甲"});
}

TEST_F(ItemDBTest, AFileThatDoesNotReadIsMovedAsideNotOverwritten) {
  const std::string broken = "[\"裁决之杖\", 这不是JSON";
  write_bytes(file("items_alice.json"), broken);
  ItemDB db(dir_.path(), "alice");
  EXPECT_EQ(db.items().size(), 69u);
  EXPECT_NE(db.load_note().find("items_alice.json 无法读取"), std::string::npos) << db.load_note();
  ItemChange c = db.add("新物品");
  ASSERT_TRUE(c.saved.ok) << c.saved.message;
  EXPECT_NE(c.saved.message.find("已改名为 items_alice.json.broken-"), std::string::npos) << c.saved.message;
  EXPECT_TRUE(db.load_note().empty());
  int aside = 0;
  for (const auto& name : names_in(dir_.path())) {
    if (name.starts_with("items_alice.json.broken-")) {
      ++aside;
      EXPECT_EQ(file_bytes(file(name)), broken);
    }
  }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(ItemDB(dir_.path(), "alice").items().size(), 70u);
}

TEST_F(ItemDBTest, AFailedSaveIsAFailureOfTheImport) {
  fs::create_directory(file("items.json"));  // a folder where the file belongs
  write_bytes(file("list.txt"), "屠龙刀\n");
  ItemDB db(dir_.path());
  ImportCounts c = db.import_from_txt(file("list.txt"));
  EXPECT_FALSE(c.outcome.ok);
  EXPECT_TRUE(c.save_failed);
  EXPECT_TRUE(c.outcome.message.starts_with("保存失败：")) << c.outcome.message;
  EXPECT_FALSE(db.reset().ok);
  EXPECT_FALSE(db.remove("屠龙刀").saved.ok);
}

TEST_F(ItemDBTest, ImportReadsGbkAndCountsNewAndKnownNames) {
  // Item lists from Chinese Windows are GBK.
  write_bytes(file("list.txt"), encode_gbk("# 我的物品\r\n1. 神龙之剑\r\n神龙之剑 x2\r\n裁决之杖\r\n\r\n// 注释\r\n【天魔神甲】\r\n"));
  ItemDB db(dir_.path());
  ImportCounts c = db.import_from_txt(file("list.txt"));
  ASSERT_TRUE(c.outcome.ok) << c.outcome.message;
  EXPECT_EQ(c.added, 1);
  EXPECT_EQ(c.skipped, 3);
  EXPECT_EQ(c.outcome.message, "已导入 1 个新物品，3 个已存在");
  EXPECT_EQ(db.items().back(), "神龙之剑");
  ImportCounts again = db.import_from_txt(file("list.txt"));
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.skipped, 4);
  ImportCounts missing = db.import_from_txt(file("none.txt"));
  EXPECT_FALSE(missing.outcome.ok);
  EXPECT_FALSE(missing.save_failed);
  EXPECT_TRUE(missing.outcome.message.starts_with("导入失败：")) << missing.outcome.message;
}

// Lists saved with any line end import a name a line, from a file and from
// text in memory alike (a lone CR used to join the whole file into one name).
TEST_F(ItemDBTest, ImportSplitsLinesAtCrLfOrALoneCr) {
  const std::string text = "甲之剑\r乙之剑\r\n丙之剑\n\n1. 丁之剑 x5\r";
  write_bytes(file("cr.txt"), text);
  ItemDB from_file(dir_.path(), "文件");
  ImportCounts a = from_file.import_from_txt(file("cr.txt"));
  ItemDB from_text(dir_.path(), "文本");
  ImportCounts b = from_text.import_from_text(text);
  for (const ImportCounts* c : {&a, &b}) {
    ASSERT_TRUE(c->outcome.ok) << c->outcome.message;
    EXPECT_EQ(c->added, 4);
  }
  for (const ItemDB* db : {&from_file, &from_text}) {
    const auto& items = db->items();
    std::vector<std::string> last(items.end() - 4, items.end());
    EXPECT_EQ(last, (std::vector<std::string>{"甲之剑", "乙之剑", "丙之剑", "丁之剑"}));
  }
}

TEST_F(ItemDBTest, ScanWalksSubFoldersAndKnownExtensions) {
  fs::create_directories(file("MonItems/sub"));
  write_bytes(file("MonItems/鸡.TXT"), encode_gbk("1/10 鸡肉\r\n;1/1 注释\r\n"));
  write_bytes(file("MonItems/sub/鹿.txt.bak"), encode_gbk("1/20 鹿肉\n"));
  write_bytes(file("MonItems/sub/狼.txt2"), encode_gbk("1/5 狼牙 ; 注释\n"));
  write_bytes(file("MonItems/readme.md"), "1/1 不算\n");
  ItemDB db(dir_.path());
  ScanCounts c = db.scan_from_monitems(file("MonItems"));
  ASSERT_TRUE(c.outcome.ok) << c.outcome.message;
  EXPECT_EQ(c.scanned, 3);
  EXPECT_EQ(c.added, 3);
  EXPECT_EQ(c.outcome.message, "已扫描 3 个爆率文件，提取 3 个新物品");
  EXPECT_EQ(std::vector<std::string>(db.items().end() - 3, db.items().end()),
            (std::vector<std::string>{"狼牙", "鹿肉", "鸡肉"}));
  EXPECT_FALSE(db.scan_from_monitems(file("nowhere")).outcome.ok);
}

// Every real drop folder: UTF-8 files give their names, not GBK misreadings.
TEST_F(ItemDBTest, ScanOfRealDropFolders) {
  const fs::path real = fs::path(LZK_REALDATA) / "monitems";
  if (!fs::is_directory(real)) GTEST_SKIP() << "no real data";
  for (const auto& source : fs::directory_iterator(real)) {
    TempDir home;
    ItemDB db(home.path());
    ScanCounts c = db.scan_from_monitems(source.path());
    ASSERT_TRUE(c.outcome.ok) << c.outcome.message;
    int txt = 0;
    for (const auto& f : fs::recursive_directory_iterator(source.path())) {
      std::string n = f.path().filename().string();
      std::transform(n.begin(), n.end(), n.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      txt += f.is_regular_file() && (n.ends_with(".txt") || n.ends_with(".txt.bak") || n.ends_with(".txt2"));
    }
    EXPECT_EQ(c.scanned, txt) << source.path();
    EXPECT_GT(c.added, 10) << source.path();
    for (const auto& name : db.items()) {
      // GBK readings of UTF-8 bytes turn 金币 into 閲戝竵; none may appear.
      EXPECT_EQ(name.find("閲"), std::string::npos) << source.path() << ": " << name;
      EXPECT_TRUE(is_valid_utf8(name));
    }
    // Gold is dropped in every folder ("1/1 金币 1000", "1/1 1金币": the token after the odds is the name).
    const auto& items = db.items();
    // A count is never part of a name ("金币 4000").
    for (const auto& name : items) {
      EXPECT_EQ(name.find(' '), std::string::npos) << source.path() << ": " << name;
      EXPECT_EQ(name.find('\t'), std::string::npos) << source.path() << ": " << name;
    }
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const std::string& n) { return n.find("金币") != n.npos; }))
        << source.path();
  }
}

TEST_F(ItemDBTest, SearchAndRemove) {
  ItemDB db(dir_.path());
  db.add("BOSS召唤令");
  EXPECT_EQ(db.search("boss"), (std::vector<std::string>{"BOSS挑战券", "BOSS召唤令"}));
  EXPECT_EQ(db.search(" 戒指 ").size(), 7u);
  EXPECT_EQ(db.search("").size(), 70u);
  EXPECT_TRUE(db.remove("BOSS召唤令").changed);
  EXPECT_FALSE(db.remove("BOSS召唤令").changed);
  db.add("x");
  ASSERT_TRUE(db.reset().ok);
  EXPECT_EQ(ItemDB(dir_.path()).items().size(), 69u);
}

TEST_F(ItemDBTest, AnOperatorNameThatCannotNameAFileIsRefused) {
  for (const char* bad : {"../x", "a/b", "..", "c:d", ""}) {
    ItemDB db(dir_.path(), std::string(bad));
    EXPECT_FALSE(db.refused().empty()) << bad;
    EXPECT_EQ(db.items().size(), 69u);
    EXPECT_FALSE(db.add("新物品").saved.ok);
  }
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

}  // namespace
}  // namespace lzk
