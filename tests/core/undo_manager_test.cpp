/*
 * Exercises the undo stack against drop files held in memory. A test takes a snapshot of chosen
 * files, edits their lines directly, then calls undo, which pops the newest step and puts the
 * recorded lines back into the loaded files with the same path. The snapshot has to come before
 * the edit, since it records the lines as they are at that moment. Each test owns its manager and
 * files, so nothing carries over.
 */
#include "core/undo_manager.h"

#include <gtest/gtest.h>

namespace lzk {
namespace {

DropFile make(const std::string& path, const std::string& text) {
  DropFile f(path);
  f.load_text(text);
  return f;
}

TEST(Undo, EmptyStack) {
  UndoManager u;
  std::vector<DropFile> files;
  EXPECT_FALSE(u.can_undo());
  UndoResult r = u.undo(files);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "没有可撤销的操作");
}

// Undo replaces the whole line list, so an erased line, two appended ones and a changed comment
// all go back together: 4 lines become 5 and then 4 again.
TEST(Undo, RestoresWholeLineStructure) {
  std::vector<DropFile> files = {make("/a.txt", "; c\n1/100 金币\n[S]\n1/5 屠龙\n"), make("/b.txt", "1/2 x\n")};
  UndoManager u;
  u.snapshot({&files[0]}, "快速降低 ×0.5");
  files[0].lines.erase(files[0].lines.begin() + 1);
  files[0].lines.push_back(parse_line("1/9 新"));
  files[0].lines.push_back(parse_line("1/8 新"));
  files[0].lines[0].set_raw("; changed");
  files[1].lines[0].set_odds(1, 3);
  UndoResult r = u.undo(files);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.msg, "已撤销：快速降低 ×0.5");
  ASSERT_EQ(files[0].lines.size(), 4u);
  EXPECT_EQ(files[0].lines[0].raw(), "; c");
  EXPECT_EQ(files[0].lines[1].to_line(), "1/100 金币");
  EXPECT_EQ(files[0].lines[3].section(), "S");
  EXPECT_EQ(files[1].lines[0].den(), 3);  // not recorded, untouched
  EXPECT_FALSE(u.can_undo());
}

// The step holds its own lines keyed by path; edits through the file object must not reach them.
// Without a description the step is called "操作".
TEST(Undo, SnapshotIsACopy) {
  std::vector<DropFile> files = {make("/a.txt", "1/100 金币\n")};
  UndoManager u;
  u.snapshot({&files[0]});
  files[0].lines[0].set_odds(5, 7);
  files[0].lines[0].set_item("改");
  EXPECT_EQ(u.stack().back().files.at("/a.txt")[0].to_line(), "1/100 金币");
  EXPECT_EQ(u.stack().back().desc, "操作");
}

TEST(Undo, BoundedToMaxStack) {
  std::vector<DropFile> files = {make("/a.txt", "1/1 x\n")};
  UndoManager u;
  // Snapshot i is taken while the denominator is i. The 21st pushes out op1, so undoing op21 down
  // to op2 ends at denominator 2, not 1.
  for (int i = 1; i <= 21; ++i) {
    u.snapshot({&files[0]}, "op" + std::to_string(i));
    files[0].lines[0].set_odds(1, i + 1);
  }
  EXPECT_EQ(u.stack().size(), 20u);
  for (int i = 21; i >= 2; --i) {
    UndoResult r = u.undo(files);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.msg, "已撤销：op" + std::to_string(i));
  }
  EXPECT_EQ(files[0].lines[0].den(), 2);
  EXPECT_EQ(u.undo(files).msg, "没有可撤销的操作");
}

TEST(Undo, OtherLoadedSetConsumesSnapshotSilently) {
  std::vector<DropFile> files = {make("/a.txt", "1/1 x\n")};
  UndoManager u;
  u.snapshot({&files[0]}, "一键修复");
  std::vector<DropFile> other = {make("/other/a.txt", "1/7 y\n")};
  UndoResult r = u.undo(other);
  // Paths are compared in full, so /other/a.txt does not match /a.txt. The step is still used up
  // and reported as ok although no line was restored.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(other[0].lines[0].to_line(), "1/7 y");
  EXPECT_FALSE(u.can_undo());
  // Reloaded file objects of the same path get the snapshot.
  u.snapshot({&files[0]}, "x");
  std::vector<DropFile> reloaded = {make("/a.txt", "1/99 z\n")};
  u.undo(reloaded);
  EXPECT_EQ(reloaded[0].lines[0].to_line(), "1/1 x");
}

}  // namespace
}  // namespace lzk

namespace lzk {
namespace {

// A file read again forgets its recorded states; steps left with no file go,
// the others keep their other files. drop_newest takes the last step back.
TEST(UndoManager, ForgetAFileAndDropTheNewestStep) {
  DropFile a = make("/m/a.txt", "1/10 屠龙\n");
  DropFile b = make("/m/b.txt", "1/20 裁决之杖\n");
  UndoManager u;
  u.snapshot({&a}, "只有a");
  u.snapshot({&a, &b}, "两个");
  u.snapshot({&b}, "只有b");
  u.forget(a.path());
  // "只有a" lost its only file and is gone; "两个" lives on with b alone, and index 0 is the oldest
  // step.
  ASSERT_EQ(u.stack().size(), 2u);
  EXPECT_EQ(u.stack()[0].desc, "两个");
  EXPECT_EQ(u.stack()[0].files.count(a.path()), 0u);
  EXPECT_EQ(u.stack()[0].files.count(b.path()), 1u);
  u.drop_newest();
  ASSERT_EQ(u.stack().size(), 1u);
  EXPECT_EQ(u.stack().back().desc, "两个");
  u.drop_newest();
  // The stack is already empty here, and one more drop must do nothing.
  u.drop_newest();
  EXPECT_FALSE(u.can_undo());
}

}  // namespace
}  // namespace lzk
