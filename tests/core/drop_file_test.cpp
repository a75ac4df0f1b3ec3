#include "core/drop_file.h"
#include "core/drop_stats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <stdexcept>

#include "core/drop_dir.h"
#include "base/text_io.h"
#include "core/test_util.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// GBK bytes of a small drop file with comments, a section and odd spacing.
const std::string kGbkFile =
    "; \xD7\xE6\xC2\xEA\xCE\xC0\xCA\xBF\r\n"  // ; 祖玛卫士
    "[ BOSS ]\r\n"
    "1 / 100  \xBD\xF0\xB1\xD2 2\r\n"          // 1 / 100  金币 2
    "\r\n"
    "\xCE\xDE\xD0\xA7\xD0\xD0  \r\n"          // 无效行 plus two spaces
    "1\xA3\xBA" "50 \xCD\xC0\xC1\xFA";         // 1：50 屠龙, no final line break

TEST(DropFileTest, LoadsClassifiesAndTracksSections) {
  TempDir dir;
  std::string p = dir.file("祖玛卫士.txt");
  write_bytes(p, kGbkFile);
  DropFile f(p);
  EXPECT_EQ(f.name(), "祖玛卫士");
  ASSERT_EQ(f.load(), 6u);
  EXPECT_EQ(f.codec(), "gbk");
  const LineKind kinds[] = {LineKind::Comment, LineKind::Section, LineKind::Drop,
                            LineKind::Blank,   LineKind::Other,   LineKind::Drop};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(f.lines[i].kind(), kinds[i]) << i;
  EXPECT_EQ(f.lines[0].section(), "");
  EXPECT_EQ(f.lines[1].section(), "BOSS");
  EXPECT_EQ(f.lines[5].section(), "BOSS");
  EXPECT_EQ(f.count_drops(), 2u);
  auto drops = f.drops();
  ASSERT_EQ(drops.size(), 2u);
  drops[0]->set_odds(1, 200);  // the same objects as in lines
  EXPECT_EQ(f.lines[2].den(), 200);
}

TEST(DropFileTest, SaveNormalisesDropsKeepsOtherLinesAndIsStable) {
  TempDir dir;
  std::string p = dir.file("a.txt");
  write_bytes(p, kGbkFile);
  DropFile f(p);
  f.load();
  f.save();
  const std::string expected =
      "; \xD7\xE6\xC2\xEA\xCE\xC0\xCA\xBF\r\n"
      "[ BOSS ]\r\n"
      "1/100 \xBD\xF0\xB1\xD2 2\r\n"
      "\r\n"
      "\xCE\xDE\xD0\xA7\xD0\xD0  \r\n"
      "1/50 \xCD\xC0\xC1\xFA\r\n";
  EXPECT_EQ(file_bytes(p), expected);
  f.save();
  EXPECT_EQ(file_bytes(p), expected);
  DropFile again(p);
  again.load();
  again.save();
  EXPECT_EQ(file_bytes(p), expected);
}

TEST(DropFileTest, Utf8FileIsWrittenAsGbk) {
  TempDir dir;
  std::string p = dir.file("u.txt");
  write_bytes(p, "\xEF\xBB\xBF" "1/10 屠龙😀\n");
  DropFile f(p);
  f.load();
  EXPECT_EQ(f.codec(), "utf-8");
  EXPECT_EQ(f.lines[0].kind(), LineKind::Drop);  // the byte-order mark is not part of the line
  f.save();
  EXPECT_EQ(file_bytes(p), "1/10 \xCD\xC0\xC1\xFA?\r\n");
}

TEST(DropFileTest, Utf8ThatGbkReadsOnlyThroughUserDefinedAreasIsUtf8) {
  // 玩家 in UTF-8 (E7 8E A9 E5 AE B6) is GBK too, but AE B6 is in the code
  // page's user-defined area; the drop loader reads such text as UTF-8, as
  // the scripts' reader does (dreamHeroK__Mir200 DZ1暗黑王国-苦行世界.txt).
  TempDir dir;
  std::string p = dir.file("u.txt");
  write_bytes(p, ";暗黑王国\n1/10 玩家 2\n");
  DropFile f(p);
  ASSERT_EQ(f.load(), 2u);
  EXPECT_EQ(f.codec(), "utf-8");
  EXPECT_EQ(f.lines[1].item(), "玩家");
  DashboardCounts counts;
  FileEconomy economy;
  summarize_bytes(";暗黑王国\n1/10 玩家 2\n", counts, economy);
  ASSERT_EQ(economy.sums.size(), 1u);
  EXPECT_EQ(economy.item(economy.sums[0]), "玩家");
}

TEST(DropFileTest, StrayByteFileSurvivesSave) {
  // GBK text with one byte that no codec but Latin-1 accepts: saving must give
  // back every byte except the rebuilt drop line.
  TempDir dir;
  std::string p = dir.file("damaged.txt");
  const std::string comment = "; \xD7\xE6\xC2\xEA\x81 \xCE\xC0\xCA\xBF\r\n";  // stray 0x81
  write_bytes(p, comment + "1 / 100  \xBD\xF0\xB1\xD2\r\n\xCE\xDE\xD0\xA7\r\n");
  DropFile f(p);
  f.load();
  ASSERT_EQ(f.codec(), "latin-1");
  ASSERT_EQ(f.lines[1].kind(), LineKind::Drop);
  f.save();
  EXPECT_EQ(file_bytes(p), comment + "1/100 \xBD\xF0\xB1\xD2\r\n\xCE\xDE\xD0\xA7\r\n");
  // Text an operator types into such a file is written as GBK, not as "?".
  f.lines[1].set_item("屠龙");
  f.save();
  EXPECT_EQ(file_bytes(p), comment + "1/100 \xCD\xC0\xC1\xFA\r\n\xCE\xDE\xD0\xA7\r\n");
}

TEST(DropFileTest, RareSeparatorsAreLineContent) {
  // VT, FF, FS, GS, RS, NEL, U+2028 and U+2029 inside a comment: the comment
  // must not turn into an active drop line, and saving must not add lines.
  const std::pair<const char*, std::string> seps[] = {
      {"VT", "\v"},         {"FF", "\f"},           {"FS", "\x1c"},         {"GS", "\x1d"},
      {"RS", "\x1e"},       {"NEL", "\xC2\x85"},    {"LS", "\xE2\x80\xA8"}, {"PS", "\xE2\x80\xA9"},
  };
  TempDir dir;
  for (const auto& [name, sep] : seps) {
    std::string p = dir.file("sep.txt");
    // "屠 " is UTF-8 that GBK cannot read (E5B1, then A0 before a space), so
    // the file is read as UTF-8 and the Unicode separators stay what they are.
    write_bytes(p, "; a" + sep + "1/10 屠龙\r\n1/5 屠 2\r\n[S" + sep + "T]\r\n1/2 x" + sep + "\r\n");
    DropFile f(p);
    ASSERT_EQ(f.load(), 4u) << name;
    EXPECT_EQ(f.codec(), "utf-8") << name;
    EXPECT_EQ(f.lines[0].kind(), LineKind::Comment) << name;
    EXPECT_EQ(f.lines[0].raw(), "; a" + sep + "1/10 屠龙") << name;
    EXPECT_EQ(f.lines[2].kind(), LineKind::Section) << name;
    EXPECT_EQ(f.lines[3].section(), "S" + sep + "T") << name;
    EXPECT_EQ(f.lines[3].item(), "x") << name;  // a separator at the end is trailing white space
    EXPECT_EQ(f.count_drops(), 2u) << name;
    f.save();
    const std::string first = file_bytes(p);
    DropFile again(p);
    ASSERT_EQ(again.load(), 4u) << name;
    EXPECT_EQ(again.count_drops(), 2u) << name;
    EXPECT_EQ(again.lines[0].kind(), LineKind::Comment) << name;
    again.save();
    EXPECT_EQ(file_bytes(p), first) << name;
  }
}

TEST(DropFileTest, Latin1FileGivesBackItsBytes) {
  // GBK with one pasted UTF-8 line (its last character cut off by the line
  // end, so neither GBK, UTF-8 nor GB18030 reads the whole file): read as
  // Latin-1. Bytes 0x85 and 0xA0 are neither line ends nor white space there.
  TempDir dir;
  std::string p = dir.file("mixed.txt");
  const std::string comment_nel = "; \xD7\xE6\xC2\xEA\x85" "1/10 \xCD\xC0\xC1\xFA\r\n";  // ; 祖玛<85>1/10 屠龙
  const std::string utf8_line = "; \xE5\xB1\xA0\r\n";                                       // ; 屠 in UTF-8
  const std::string nbsp_sep = "1/100\xA0\xBD\xF0\xB1\xD2\r\n";       // 0xA0 where a space would be: not a drop
  const std::string nbsp_item = "1/100 \xBD\xF0\xA0\xB1\xD2 2\n";     // 0xA0 inside the item, LF end
  const std::string nel_count = "1/50 \xCD\xC0\xC1\xFA \x85" "3 \xA0\r\n";  // count "<85>3", extra "<A0>"
  const std::string loose = "1 / 200\t\xBD\xF0\xB1\xD2  \r\n";        // rebuilt on save
  const std::string blank_nbsp = "\xA0\r\n";                          // not blank: 0xA0 is content
  const std::string last = "; end\x85";                               // no final line break
  write_bytes(p, comment_nel + utf8_line + nbsp_sep + nbsp_item + nel_count + loose + blank_nbsp + last);
  DropFile f(p);
  ASSERT_EQ(f.load(), 8u);
  ASSERT_EQ(f.codec(), "latin-1");
  const LineKind kinds[] = {LineKind::Comment, LineKind::Comment, LineKind::Other, LineKind::Drop,
                            LineKind::Drop,    LineKind::Drop,    LineKind::Other, LineKind::Comment};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(f.lines[i].kind(), kinds[i]) << i;
  EXPECT_EQ(f.lines[3].count(), "2");
  EXPECT_EQ(f.lines[4].count(), "\u00853");
  EXPECT_EQ(f.lines[4].extra(), "\u00A0");
  f.save();
  EXPECT_EQ(file_bytes(p), comment_nel + utf8_line + nbsp_sep + nbsp_item + nel_count +
                               "1/200 \xBD\xF0\xB1\xD2\r\n" + blank_nbsp + last);
  // A changed drop line keeps its own line end; other lines keep theirs.
  f.lines[3].set_odds(1, 300);
  f.save();
  EXPECT_EQ(file_bytes(p), comment_nel + utf8_line + nbsp_sep + "1/300 \xBD\xF0\xA0\xB1\xD2 2\n" + nel_count +
                               "1/200 \xBD\xF0\xB1\xD2\r\n" + blank_nbsp + last);
  // A line added after the last one does not run into it.
  f.lines.emplace_back(LineKind::Drop, 1, 9, "x");
  f.save();
  EXPECT_TRUE(file_bytes(p).ends_with(last + "\r\n1/9 x\r\n"));
}

TEST(DropFileTest, LinesOfAnyLengthAndEnd) {
  // Short and long lines (past the scan window and past what a line word
  // holds as its length), each with every kind of line end.
  std::string text;
  std::vector<std::string> raws;
  std::vector<std::string> ends;
  for (size_t len : {0, 1, 63, 64, 65, 1022, 1023, 1024, 5000}) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
      std::string raw = "1/2 " + std::string(len, 'x');
      raws.push_back(raw);
      ends.push_back(end);
      text += raw + end;
    }
  }
  text += "; last";
  raws.push_back("; last");
  ends.push_back("");
  DropFile f = test::drop_file("a", text);
  ASSERT_EQ(f.lines.size(), raws.size());
  for (size_t i = 0; i < raws.size(); ++i) {
    EXPECT_EQ(f.lines[i].raw(), raws[i]) << i;
    EXPECT_EQ(f.lines[i].line_end(), ends[i]) << i;
    const LineKind want = raws[i][0] == ';' ? LineKind::Comment : raws[i].size() > 4 ? LineKind::Drop : LineKind::Other;
    EXPECT_EQ(f.lines[i].kind(), want) << i;
    if (f.lines[i].is_drop()) {
      EXPECT_EQ(f.lines[i].item().size(), raws[i].size() - 4) << i;
    }
  }
}

TEST(DropFileTest, LinesOutliveTheirFileAndEditsStayApart) {
  std::vector<DropLine> kept;
  {
    DropFile f = test::drop_file("a", "; top\n[ BOSS ]\n1/100 金币 2 绑定\n\n[普通]\n1 / 5  铁剑\n");
    kept = f.lines;
    f.load_text("1/1 other\n");  // the first text is no longer the file's
  }
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept[0].section(), "");
  EXPECT_EQ(kept[1].section(), "BOSS");
  EXPECT_EQ(kept[2].section(), "BOSS");
  EXPECT_EQ(kept[3].section(), "BOSS");
  EXPECT_EQ(kept[5].section(), "普通");
  EXPECT_EQ(kept[2].item(), "金币");
  EXPECT_EQ(kept[2].extra(), "绑定");
  EXPECT_EQ(kept[5].raw(), "1 / 5  铁剑");

  DropLine copy = kept[2];
  copy.set_odds(3, 700);
  EXPECT_EQ(copy.to_line(), "3/700 金币 2 绑定");
  EXPECT_EQ(copy.raw(), "1/100 金币 2 绑定");
  EXPECT_EQ(copy.section(), "BOSS");
  EXPECT_EQ(kept[2].num(), 1);
  EXPECT_EQ(kept[2].den(), 100);
  copy.set_item("元宝");
  EXPECT_EQ(copy.to_line(), "3/700 元宝 2 绑定");
  EXPECT_EQ(copy.section(), "BOSS");
  EXPECT_EQ(kept[2].item(), "金币");
  DropLine moved = std::move(copy);
  EXPECT_EQ(moved.to_line(), "3/700 元宝 2 绑定");
  // Odds of any size, on a line that kept its text and on one that holds its own.
  DropLine big = kept[2];
  big.set_odds(2, 3);
  big.set_odds(1, 5000000000);
  EXPECT_EQ(big.to_line(), "1/5000000000 金币 2 绑定");
  big.set_odds(-4, 9);
  EXPECT_EQ(big.to_line(), "-4/9 金币 2 绑定");
  EXPECT_EQ(big.section(), "BOSS");
  kept[5].set_count("4");
  EXPECT_EQ(kept[5].to_line(), "1/5 铁剑 4");
  EXPECT_EQ(kept[5].raw(), "1 / 5  铁剑");
  EXPECT_EQ(kept[5].section(), "普通");
  EXPECT_TRUE(kept[0] == test::drop_file("b", "; top\n").lines[0]);
  EXPECT_FALSE(kept[2] == kept[5]);
}

TEST(DropFileTest, BackupCopiesWithTimeAndReportsFailure) {
  TempDir dir;
  std::string p = dir.file("a.txt");
  write_bytes(p, "1/2 x\r\n");
  std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  DropFile f(p);
  f.load();
  auto bak = f.backup();
  ASSERT_TRUE(bak);
  EXPECT_EQ(*bak, p + ".bak");
  EXPECT_EQ(file_bytes(*bak), "1/2 x\r\n");
  EXPECT_EQ(std::filesystem::last_write_time(*bak), std::filesystem::last_write_time(p));
  std::filesystem::remove(p);
  EXPECT_FALSE(f.backup());
}

TEST(DropFileTest, BackupAndSaveKeepsOldBytesApart) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX permission bits and nanosecond file times, which Windows files do not have";
#endif
  TempDir dir;
  std::string p = dir.file("a.txt");
  write_bytes(p, "1 / 2 x\r\n");
  write_bytes(p + ".bak", "older backup");
  auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(p, old_time);
  ::chmod(p.c_str(), 0640);
  DropFile f(p);
  f.load();
  f.lines[0].set_odds(1, 3);
  auto out = f.backup_and_save();
  ASSERT_TRUE(out.ok);
  const std::string* bak = &out.path;
  EXPECT_EQ(file_bytes(p), "1/3 x\r\n");
  EXPECT_EQ(file_bytes(*bak), "1 / 2 x\r\n");
  EXPECT_EQ(std::filesystem::last_write_time(*bak), old_time);
  EXPECT_EQ(std::filesystem::hard_link_count(p), 1u);
  EXPECT_EQ(std::filesystem::hard_link_count(*bak), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions survive the replace
  // A second save replaces the backup with the state before it.
  f.lines[0].set_odds(1, 4);
  f.backup_and_save();
  EXPECT_EQ(file_bytes(*bak), "1/3 x\r\n");
}

TEST(DropFileTest, SymlinkedFileIsWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: Windows lets only administrators make them, and Wine makes none";
#endif
  TempDir dir;
  std::string real = dir.file("real.txt");
  std::string link = dir.file("link.txt");
  write_bytes(real, "1/2 x\n");
  std::filesystem::create_symlink(real, link);
  DropFile f(link);
  f.load();
  f.lines[0].set_odds(1, 5);
  ASSERT_TRUE(f.backup_and_save().ok);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(file_bytes(real), "1/5 x\r\n");
  EXPECT_EQ(file_bytes(link + ".bak"), "1/2 x\n");
  EXPECT_FALSE(std::filesystem::is_symlink(link + ".bak"));
}

TEST(DropFileTest, BadInputNeverCrashes) {
  TempDir dir;
  // Binary garbage, an empty file, a 10 MB single line.
  std::string garbage;
  for (int i = 0; i < 70000; ++i) garbage.push_back(static_cast<char>((i * 7919) % 256));
  write_bytes(dir.file("g.txt"), garbage);
  write_bytes(dir.file("e.txt"), "");
  std::string huge = "1/100 " + std::string(10 * 1024 * 1024, 'x') + " 2 tail";
  write_bytes(dir.file("h.txt"), huge);

  DropFile g(dir.file("g.txt"));
  EXPECT_GT(g.load(), 0u);
  DropFile e(dir.file("e.txt"));
  EXPECT_EQ(e.load(), 0u);
  e.save();
  EXPECT_EQ(file_bytes(dir.file("e.txt")), "");
  DropFile h(dir.file("h.txt"));
  ASSERT_EQ(h.load(), 1u);
  EXPECT_EQ(h.lines[0].kind(), LineKind::Drop);
  EXPECT_EQ(h.lines[0].item().size(), 10u * 1024 * 1024);
  EXPECT_EQ(h.lines[0].extra(), "tail");

  // A file that vanished: the error reaches the caller, no lines are left.
  DropFile gone(dir.file("gone.txt"));
  gone.lines.push_back(parse_line("1/2 x"));
  EXPECT_THROW(gone.load(), FileError);
  EXPECT_TRUE(gone.lines.empty());
}

TEST(DropFileTest, NameKeepsInnerDots) {
  EXPECT_EQ(monster_name_of("/x/MonItems/a.b.txt"), "a.b");
  EXPECT_EQ(monster_name_of("/x/祖玛卫士.txt"), "祖玛卫士");
  EXPECT_EQ(monster_name_of("noext"), "noext");
}

TEST(DropDir, ListsDropFilesInNameOrder) {
  TempDir dir;
  for (const char* n : {"e.txt.bak", "d.bak", "c.ini", "b.db", "a.TXT", "z.txt"}) write_bytes(dir.file(n), "1/2 x\n");
  std::filesystem::create_directory(dir.path() / "f.txt");
  DirListing l = list_drop_files(dir.path().string());
  ASSERT_TRUE(l.ok);
  std::vector<std::string> names;
  for (auto& p : l.paths) names.push_back(std::filesystem::path(p).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.db", "c.ini", "z.txt"}));

  DirListing missing = list_drop_files(dir.file("nope"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.msg, "目录不存在：" + dir.file("nope"));
}

TEST(DropDir, StreamingKeepsOrderAndReportsFailures) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    std::string p = dir.file("m" + std::to_string(1000 + i) + ".txt");
    write_bytes(p, "1/" + std::to_string(i + 1) + " x\n");
    paths.push_back(p);
  }
  paths.insert(paths.begin() + 100, dir.file("missing.txt"));
  std::vector<std::string> seen;
  std::vector<std::string> failed;
  for_each_drop_file(
      paths,
      [&](DropFile& f) {
        seen.push_back(f.path());
        EXPECT_EQ(f.lines[0].den(), std::stoi(f.name().substr(1)) - 999);
      },
      [&](const LoadFailure& fail) {
        failed.push_back(fail.path);
        seen.push_back(fail.path);
      });
  EXPECT_EQ(seen, paths);
  EXPECT_EQ(failed, std::vector<std::string>{dir.file("missing.txt")});
}

TEST(DropDir, UnreadableFolderIsAClearError) {
#ifdef _WIN32
  GTEST_SKIP() << "no permission bits on Windows: a folder cannot be made unreadable so";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
#endif
  TempDir dir;
  auto sub = dir.path() / "locked";
  std::filesystem::create_directory(sub);
  std::filesystem::permissions(sub, std::filesystem::perms::none);
  DirListing l = list_drop_files(sub.string());
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.msg.find("没有访问权限"), std::string::npos) << l.msg;
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// Work that throws on a worker thread is reported with its file, and the
// run stops; the process goes on.
TEST(DropDir, WorkThatThrowsIsReportedNotFatal) {
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(dir.file("m" + std::to_string(100 + i) + ".txt"));
    test::write_bytes(paths.back(), "1/2 x\n");
  }
  std::atomic<int> done{0};
  auto failures = parallel_for_each_drop_file(paths, [&](size_t i, DropFile&) {
    if (i == 7) throw std::runtime_error("坏了");
    if (i == 9) throw 42;  // not even an exception type
    ++done;
    return true;
  });
  ASSERT_GE(failures.size(), 1u);
  bool named = false;
  for (const auto& f : failures) named |= f.path == paths[7] && f.error.find("坏了") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_LT(done.load(), 40);
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// A file larger than the encoder's pieces comes back byte for byte, in GBK
// and in GB18030 (whose four-byte characters must not be split).
TEST(DropFileTest, LargeFilesSerializeAcrossPieces) {
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {"gbk", "1/10 \xCD\xC0\xC1\xFA 1\r\n; \xD7\xA2\xCA\xCD\r\n"},                 // 屠龙, 注释
      {"gb18030", "1/10 \x95\x32\x82\x36 1\r\n; \xCD\xC0\xC1\xFA \x94\x39\xDA\x33\r\n"},  // U+20000, 屠龙 U+1F600
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::string bytes;
    while (bytes.size() < 3u * 1024 * 1024) bytes += c.line;
    const std::string p = dir.file("big.txt");
    test::write_bytes(p, bytes);
    DropFile f(p);
    f.load();
    EXPECT_EQ(f.codec(), c.name);
    EXPECT_TRUE(f.serialize() == bytes);
  }
}

}  // namespace
}  // namespace lzk
