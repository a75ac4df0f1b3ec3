// Whole-folder copies for backups: links stay links, a copy into itself or
// over something is refused, and the comparison finds a changed copy.
#include "base/tree_copy.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

TEST(TreeCopy, LinksAreCopiedAsLinksNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: Windows lets only administrators make them, and Wine makes none";
#endif
  TempDir t;
  const fs::path src = t.path() / "zone";
  fs::create_directories(src / "a" / "b");
  write_bytes((src / "a" / "b" / "x.db").string(), "xyz");
  // Seen from zone/a/b, "../.." is zone itself, so a copy that followed this link would walk back
  // into the tree it is copying, without end.
  fs::create_directory_symlink("../..", src / "a" / "b" / "up");  // a loop if it were followed
  fs::create_symlink("x.db", src / "a" / "b" / "same.db");
  TreeCopy c = copy_tree(src, t.path() / "copy");
  ASSERT_TRUE(c.ok) << c.error;
  // Links are counted apart from files. Had same.db been followed, its three bytes would have been
  // copied again, giving 2 files and 6 bytes.
  EXPECT_EQ(c.files, 1u);
  EXPECT_EQ(c.bytes, 3u);
  EXPECT_EQ(c.links, 2u);
  EXPECT_TRUE(fs::is_symlink(t.path() / "copy" / "a" / "b" / "up"));
  // The stored target text has to survive unchanged: as the relative "x.db" it refers to the file
  // beside it, so the link in the copy leads to the copy's own x.db and not back to the source.
  EXPECT_EQ(fs::read_symlink(t.path() / "copy" / "a" / "b" / "same.db"), "x.db");
  EXPECT_EQ(file_bytes((t.path() / "copy" / "a" / "b" / "x.db").string()), "xyz");
  EXPECT_TRUE(compare_tree(src, t.path() / "copy").ok);

  // A changed byte, a missing file and a link pointing elsewhere are all found.
  write_bytes((t.path() / "copy" / "a" / "b" / "x.db").string(), "xyZ");
  // "xyZ" is as long as "xyz", so comparing sizes would miss the change; only reading the contents
  // finds it. The message names the path in the copy, not in the source.
  EXPECT_EQ(compare_tree(src, t.path() / "copy").error, "内容不同：" + (t.path() / "copy" / "a" / "b" / "x.db").string());
  fs::remove(t.path() / "copy" / "a" / "b" / "x.db");
  EXPECT_EQ(compare_tree(src, t.path() / "copy").error,
            "文件未复制：" + (t.path() / "copy" / "a" / "b" / "x.db").string());
  // Puts the file back first, so that the redirected link below is the only difference left for
  // the comparison to find.
  write_bytes((t.path() / "copy" / "a" / "b" / "x.db").string(), "xyz");
  fs::remove(t.path() / "copy" / "a" / "b" / "same.db");
  fs::create_symlink("other.db", t.path() / "copy" / "a" / "b" / "same.db");
  EXPECT_FALSE(compare_tree(src, t.path() / "copy").ok);
}

TEST(TreeCopy, RefusesCopiesIntoItselfOrOverSomething) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: Windows lets only administrators make them, and Wine makes none";
#endif
  TempDir t;
  fs::create_directories(t.path() / "zone");
  write_bytes((t.path() / "zone" / "f").string(), "1");
  // The target lies under the source, so a copy that went ahead would be adding to the folder it
  // is still walking.
  TreeCopy inside = copy_tree(t.path() / "zone", t.path() / "zone" / "backup");
  EXPECT_FALSE(inside.ok);
  EXPECT_EQ(inside.error, "不能把 " + (t.path() / "zone").string() + " 复制到它自己里面：" +
                              (t.path() / "zone" / "backup").string());
  // The refusal has to come before anything is created, otherwise a failed attempt would leave an
  // empty backup folder behind in the source.
  EXPECT_FALSE(fs::exists(t.path() / "zone" / "backup"));
  write_bytes((t.path() / "there").string(), "old");
  TreeCopy over = copy_tree(t.path() / "zone", t.path() / "there");
  EXPECT_EQ(over.error, "目标已存在：" + (t.path() / "there").string());
  EXPECT_EQ(file_bytes((t.path() / "there").string()), "old");
  TreeCopy gone = copy_tree(t.path() / "none", t.path() / "copy");
  EXPECT_EQ(gone.error, "无法读取 " + (t.path() / "none").string() + "：文件或目录不存在");
  // A chosen folder that is a link is copied as the folder it points to.
  fs::create_directory_symlink(t.path() / "zone", t.path() / "zone-link");
  // Only the starting path is followed like this; links met further down stay links, as the first
  // test shows. compare_tree has to treat its starting path the same way, or the check below would
  // fail on a good copy.
  TreeCopy via = copy_tree(t.path() / "zone-link", t.path() / "via");
  ASSERT_TRUE(via.ok) << via.error;
  EXPECT_FALSE(fs::is_symlink(t.path() / "via"));
  EXPECT_EQ(file_bytes((t.path() / "via" / "f").string()), "1");
  EXPECT_TRUE(compare_tree(t.path() / "zone-link", t.path() / "via").ok);
  // A single file is copied as itself.
  TreeCopy one = copy_tree(t.path() / "zone" / "f", t.path() / "f2");
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(file_bytes((t.path() / "f2").string()), "1");
}

TEST(TreeCopy, PathWithin) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: Windows lets only administrators make them, and Wine makes none";
#endif
  TempDir t;
  fs::create_directories(t.path() / "a" / "b");
  fs::create_directory_symlink(t.path() / "a" / "b", t.path() / "link");
  EXPECT_TRUE(path_within(t.path() / "a" / "b", t.path() / "a"));
  EXPECT_TRUE(path_within(t.path() / "a", t.path() / "a"));
  // Only a/b exists here. The missing tail still has to be judged, because a copy target is
  // normally a path that has not been created yet.
  EXPECT_TRUE(path_within(t.path() / "a" / "new" / "deeper", t.path() / "a"));
  EXPECT_TRUE(path_within(t.path() / "link" / "out", t.path() / "a"));  // through a link
  // The names share the leading text "a", but "ab" is a sibling: whole components are compared,
  // not string prefixes.
  EXPECT_FALSE(path_within(t.path() / "ab", t.path() / "a"));
  EXPECT_FALSE(path_within(t.path() / "a", t.path() / "a" / "b"));
}

}  // namespace
}  // namespace lzk
