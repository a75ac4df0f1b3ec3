#include "core/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(DropFileTest, RareLineSeparatorsSplitAndGainCrlf) {
  TempDir dir;
  std::string p = dir.file("sep.txt");
  // VT, FF, FS, GS, RS, NEL, U+2028, U+2029; the final euro sign makes it UTF-8 only.
  write_bytes(p, "a\vb\fc\x1c" "d\x1d" "e\x1e" "f\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\x1f" "j\xE2\x82\xAC");
  DropFile f(p);
  ASSERT_EQ(f.load(), 9u);
  EXPECT_EQ(f.codec(), "utf-8");
  EXPECT_EQ(f.lines[0].raw(), "a\v");
  EXPECT_EQ(f.lines[5].raw(), "f\xC2\x85");
  EXPECT_EQ(f.lines[8].raw(), "i\x1fj€");  // the unit separator does not break lines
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
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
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
