/*
 * Checks how paths written in the Windows manner, with backslashes and any ASCII letter case, are
 * mapped onto a tree whose names are case-sensitive, and which single names are accepted as file
 * names. The path tests build a small tree in a temporary folder, or use the real data when it is
 * present, then run tables of inputs through resolve_in_tree and compare the path, whether it
 * exists and how many components were found. Refused paths are checked by their exact message. The
 * name checks work on strings alone and need no files.
 */
#include "base/tree_path.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_bytes;

// A small tree with the letter-case mix real server folders have.
void make_tree(const fs::path& root) {
  // Market_Def and market_def, and further down the folder Data and the file data, differ only in
  // case, so this layout needs a case-sensitive file system. The folders are made first so that
  // each file has a parent to go into.
  for (const char* d : {"Mir200/Envir/MapQuest_def", "Mir200/Envir/Market_Def", "Mir200/Envir/market_def",
                        "Mir200/Data", "脚本", "gbk"}) {
    fs::create_directories(root / d);
  }
  for (const char* f : {"Mir200/Envir/MapQuest_def/0.txt", "Mir200/Envir/Market_Def/a.txt",
                        "Mir200/Envir/market_def/b.txt", "Mir200/Envir/Config.ini", "Mir200/Envir/config.ini",
                        "Mir200/data", "Mir200/Data/x.txt", "脚本/测试.txt", "ＡＢＣ.txt",
                        "gbk/\xBD\xF0\xB1\xD2.txt"}) {
    // The name under gbk is raw GBK bytes and not valid UTF-8, so resolving it shows that names
    // are matched as bytes and need not decode.
    write_bytes((root / f).string(), f);
  }
}

struct ResolveCase {
  const char* given;
  const char* expected;  // relative to the root
  bool exists;
  // How many leading components matched something on disk; empty ones and "." do not count.
  // NewDir\New File.txt under Mir200\Envir gives 2, because the count stops at the first missing
  // folder.
  size_t found;
};

TEST(TreePath, FindsEntriesWhatEverTheirCase) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: the file system itself finds every case, so the case-exact layout checked here cannot exist";
#endif
  TempDir dir;
  const fs::path root = dir.path() / "server";
  make_tree(root);
  // Where several variants fit, byte order decides, and capitals sort before small letters:
  // CONFIG.INI gives Config.ini since 'C' (0x43) comes before 'c' (0x63), and a final DATA gives
  // the folder Data rather than the file data.
  const ResolveCase cases[] = {
      {"Mir200\\Envir\\MapQuest_Def\\0.txt", "Mir200/Envir/MapQuest_def/0.txt", true, 4},
      {"mir200/ENVIR/mapquest_DEF/0.TXT", "Mir200/Envir/MapQuest_def/0.txt", true, 4},
      // Both Market_Def and market_def exist: an exact name wins ...
      {"Mir200\\Envir\\market_def\\b.txt", "Mir200/Envir/market_def/b.txt", true, 4},
      {"Mir200\\Envir\\Market_Def\\a.txt", "Mir200/Envir/Market_Def/a.txt", true, 4},
      // ... otherwise the variant that holds the rest of the path.
      {"Mir200\\Envir\\MARKET_DEF\\a.txt", "Mir200/Envir/Market_Def/a.txt", true, 4},
      {"Mir200\\Envir\\MARKET_DEF\\B.TXT", "Mir200/Envir/market_def/b.txt", true, 4},
      // Neither holds it: the first variant in byte order, the rest as given.
      {"Mir200\\Envir\\MARKET_DEF\\New.txt", "Mir200/Envir/Market_Def/New.txt", false, 3},
      {"Mir200\\Envir\\config.ini", "Mir200/Envir/config.ini", true, 3},
      {"Mir200\\Envir\\Config.ini", "Mir200/Envir/Config.ini", true, 3},
      {"Mir200\\Envir\\CONFIG.INI", "Mir200/Envir/Config.ini", true, 3},
      // "data" is a file: with more to come only the folder "Data" fits.
      {"Mir200/data/x.txt", "Mir200/Data/x.txt", true, 3},
      {"Mir200/data", "Mir200/data", true, 2},
      {"Mir200/DATA", "Mir200/Data", true, 2},
      // Missing tails are kept as written so they can be created.
      {"Mir200\\Envir\\NewDir\\New File.txt", "Mir200/Envir/NewDir/New File.txt", false, 2},
      {"Nothing\\here", "Nothing/here", false, 0},
      // Chinese names compare exactly; only the ASCII part is folded.
      {"脚本\\测试.TXT", "脚本/测试.txt", true, 2},
      {"ａｂｃ.txt", "ａｂｃ.txt", false, 0},
      {"ＡＢＣ.TXT", "ＡＢＣ.txt", true, 1},
      {"GBK\\\xBD\xF0\xB1\xD2.TXT", "gbk/\xBD\xF0\xB1\xD2.txt", true, 2},
      // Redundant separators and "." are skipped.
      {"\\Mir200\\.\\\\Envir\\", "Mir200/Envir", true, 2},
      {"", "", true, 0},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.given);
    TreePath r = resolve_in_tree(root, c.given);
    ASSERT_TRUE(r.ok) << r.msg;
    // An empty expectation means the root itself. Joining an empty path would add a trailing
    // separator, and the result would no longer compare equal to root.
    EXPECT_EQ(r.path, c.expected[0] ? root / c.expected : root);
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.found, c.found);
    // Asks the file system directly, so the reported flag is checked against the disk and not only
    // against the table.
    EXPECT_EQ(fs::exists(r.path), c.exists);
  }
}

TEST(TreePath, NeverLeavesTheRoot) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: Windows lets only administrators make them, and Wine makes none";
#endif
  TempDir dir;
  const fs::path root = dir.path() / "server";
  make_tree(root);
  fs::create_directories(dir.path() / "outside");
  // The file really exists, so a path that leads to it can only be refused for leaving the root,
  // not for being missing.
  write_bytes((dir.path() / "outside" / "secret.txt").string(), "x");
  fs::create_directory_symlink(dir.path() / "outside", root / "escape");
  fs::create_directory_symlink(root / "Mir200" / "Envir", root / "envir-link");
  struct Case {
    const char* given;
    const char* msg;
  };
  // A ".." is refused wherever it stands: Mir200\Envir\.. would end inside the root and still
  // fails. ESCAPE shows that a link is checked after its name has been matched without regard to
  // case, and also when it is the last component. Each message repeats the path as it was given,
  // separators included.
  const Case refused[] = {
      {"..\\outside\\secret.txt", "路径中不能有“..”：..\\outside\\secret.txt"},
      {"Mir200/../../outside", "路径中不能有“..”：Mir200/../../outside"},
      {"Mir200\\Envir\\..", "路径中不能有“..”：Mir200\\Envir\\.."},
      {"D:\\Mir200\\Envir", "这是带盘符的 Windows 路径，请写相对于服务端目录的路径：D:\\Mir200\\Envir"},
      {"escape\\secret.txt", "路径通过符号链接指向了服务端目录之外：escape\\secret.txt"},
      {"ESCAPE", "路径通过符号链接指向了服务端目录之外：ESCAPE"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.given);
    TreePath r = resolve_in_tree(root, c.given);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, c.msg);
    // A refused path comes back empty, so a caller that overlooks ok is not handed a location
    // outside the tree.
    EXPECT_TRUE(r.path.empty());
  }
  // A link that stays inside the tree is fine.
  TreePath inside = resolve_in_tree(root, "Envir-Link\\market_def\\b.txt");
  ASSERT_TRUE(inside.ok) << inside.msg;
  // The result keeps the link's own name, in its spelling on disk; the link is followed for the
  // check but not replaced by its target.
  EXPECT_EQ(inside.path, root / "envir-link/market_def/b.txt");
  EXPECT_TRUE(inside.exists);
}

// The real installation: folder and file names as the distribution has them.
TEST(TreePath, RealServerTree) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are case-insensitive: the file system itself finds every case, so the case-exact layout checked here cannot exist";
#endif
  const fs::path root = fs::path(LZK_REALDATA) / "server_layout" / "mrzhqiang__randall-gee";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no real data at " << root;
  const ResolveCase cases[] = {
      {"mir200\\envir\\merchant.txt", "Mir200/Envir/MerChant.txt", true, 3},
      {"MIR200\\ENVIR\\MAPINFO.TXT", "Mir200/Envir/MapInfo.txt", true, 3},
      {"Mir200\\修改特殊说明.txt", "Mir200/修改特殊说明.txt", true, 2},
      {"gm命令.TXT", "GM命令.txt", true, 1},
      {"mir200\\castle\\0\\sabukw.txt", "Mir200/Castle/0/SabukW.txt", true, 4},
      // The script folders are listed in _tree.txt but not copied: the prefix resolves.
      {"mir200\\envir\\Market_Def\\比奇-商人.txt", "Mir200/Envir/Market_Def/比奇-商人.txt", false, 2},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.given);
    TreePath r = resolve_in_tree(root, c.given);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.path, root / c.expected);
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.found, c.found);
  }

  // Every file present, asked for with backslashes and every ASCII letter's case flipped.
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string rel = e.path().lexically_relative(root).string();
    // Mir200/Envir/MapInfo.txt becomes mIR200\eNVIR\mAPiNFO.TXT. The bytes of Chinese characters
    // in UTF-8 lie outside both letter ranges and stay as they are, which matters because such
    // names have to match exactly.
    for (char& ch : rel) {
      if (ch == '/') ch = '\\';
      else if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      else if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    TreePath r = resolve_in_tree(root, rel);
    ASSERT_TRUE(r.ok) << rel << r.msg;
    // Equality with the walked path shows that the spelling on disk was recovered. It relies on no
    // two entries of this tree differing only in case, since a flipped name could then resolve to
    // the other one.
    EXPECT_EQ(r.path, e.path()) << rel;
    EXPECT_TRUE(r.exists) << rel;
    ++files;
  }
  // A lower bound, so that a nearly empty data folder cannot pass by checking almost nothing.
  EXPECT_GT(files, 100u);

  // Every path the distribution lists: present ones are found, the rest keep their spelling.
  std::ifstream tree(root / "_tree.txt");
  std::string line;
  size_t listed = 0, present = 0;
  while (std::getline(tree, line)) {
    // getline splits at the line feed only; a carriage return left at the end would become part of
    // the last file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string back = line;
    for (char& ch : back) {
      if (ch == '/') ch = '\\';
    }
    TreePath r = resolve_in_tree(root, back);
    ASSERT_TRUE(r.ok) << line << r.msg;
    // The listed spelling is expected back whether or not the entry exists: an exact name wins
    // when present, and a missing tail is kept as written.
    EXPECT_EQ(r.path, root / line) << line;
    EXPECT_EQ(r.exists, fs::exists(root / line)) << line;
    ++listed;
    present += r.exists;
  }
  // If the list could not be opened, the loop would not run at all and this count would fail.
  EXPECT_GT(listed, 2900u);
  EXPECT_GT(present, 100u);
}

struct NameCase {
  // A std::string and not a C string, because one case has a NUL byte inside the name and would
  // otherwise be cut off there.
  std::string name;
  const char* reason;  // "" when safe
};

TEST(SafeComponent, Names) {
  // The limit counts bytes, not characters: 85 × 3 = 255 is accepted, while 86 × 3 = 258 is
  // refused although it is only 86 characters long.
  std::string chinese_255, chinese_258;  // 85 and 86 three-byte characters
  for (int i = 0; i < 85; ++i) chinese_255 += "龙";
  chinese_258 = chinese_255 + "龙";
  // The order of the checks shows in the reasons: "." and ".." have their own message although
  // they also end in a dot, while "..." gets the one about the ending. For device names the part
  // before the first dot counts, without trailing spaces and in any case, so "nul.tar.gz" and "AUX
  // .txt" are refused. That part has to match completely, so CONSOLE.txt, COM10 and nul-zone pass.
  const NameCase cases[] = {
      {"祖玛卫士.txt", ""},
      {"MonItems", ""},
      {"a b.txt", ""},
      {".hidden", ""},
      {"a..b", ""},
      {"CONSOLE.txt", ""},
      {"COM0", ""},
      {"COM10", ""},
      {"LPT", ""},
      {"nul-zone", ""},
      {"1区-传奇", ""},
      {std::string(255, 'a'), ""},
      {chinese_255, ""},
      {"", "名称为空"},
      {std::string(256, 'a'), "名称过长（最多 255 字节）"},
      {chinese_258, "名称过长（最多 255 字节）"},
      {"\xBD\xF0\xB1\xD2.txt", "名称不是有效的 UTF-8 文本"},
      {"\xC0\xAF", "名称不是有效的 UTF-8 文本"},
      {"a\tb", "名称中不能有控制字符"},
      {"a\nb", "名称中不能有控制字符"},
      {std::string("a\0b", 3), "名称中不能有控制字符"},
      {"del\x7F", "名称中不能有控制字符"},
      {"a/b", "名称中不能有“/”或“\\”"},
      {"a\\b", "名称中不能有“/”或“\\”"},
      {"/", "名称中不能有“/”或“\\”"},
      {"C:", "名称中不能有冒号"},
      {"file.txt:stream", "名称中不能有冒号"},
      {".", "名称不能是“.”或“..”"},
      {"..", "名称不能是“.”或“..”"},
      {"name.", "名称不能以点或空格结尾"},
      {"name ", "名称不能以点或空格结尾"},
      {"...", "名称不能以点或空格结尾"},
      {"CON", "“CON”是 Windows 保留的设备名，不能用作文件名"},
      {"con", "“con”是 Windows 保留的设备名，不能用作文件名"},
      {"Con.txt", "“Con”是 Windows 保留的设备名，不能用作文件名"},
      {"nul.tar.gz", "“nul”是 Windows 保留的设备名，不能用作文件名"},
      {"PRN.log", "“PRN”是 Windows 保留的设备名，不能用作文件名"},
      {"aux", "“aux”是 Windows 保留的设备名，不能用作文件名"},
      {"AUX .txt", "“AUX”是 Windows 保留的设备名，不能用作文件名"},
      {"COM1", "“COM1”是 Windows 保留的设备名，不能用作文件名"},
      {"com9.ini", "“com9”是 Windows 保留的设备名，不能用作文件名"},
      {"Lpt5", "“Lpt5”是 Windows 保留的设备名，不能用作文件名"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unsafe_component_reason(c.name), c.reason);
    // The yes-or-no form has to agree with the reason for every name: safe exactly when the reason
    // is empty.
    EXPECT_EQ(is_safe_component(c.name), std::string(c.reason).empty());
  }
}

}  // namespace
}  // namespace lzk
