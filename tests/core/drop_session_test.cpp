#include "core/drop_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "core/test_util.h"
#include "core/monitems_fixture.h"
#include "support/env.h"

namespace lzk {
namespace {

using test::TempDir;

class StateTest : public testing::Test {
 protected:
  void SetUp() override {
    test::set_env("LANZHOU_HOME", platform::path_to_utf8(home_.path()));
    test::make_monitems(dir_);
  }
  void TearDown() override { test::unset_env("LANZHOU_HOME"); }
  TempDir home_, dir_;
};

TEST_F(StateTest, LoadDirCountsAndTips) {
  DropSession s;
  LoadDirResult r = s.load_dir(dir_.path().string());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, "已载入 4 个爆率文件");
  ASSERT_EQ(s.files().size(), 4u);
  EXPECT_EQ(s.files()[0].name(), "a祖玛教主");
  EXPECT_EQ(s.files()[1].name(), "b");
  EXPECT_EQ(s.files()[2].name(), "c");
  EXPECT_EQ(s.files()[3].name(), "白野猪");
  EXPECT_EQ(s.snapshot().files, 4);
  EXPECT_EQ(s.snapshot().drops, 7);
  EXPECT_EQ(s.snapshot().dups, 1);
  EXPECT_EQ(s.snapshot().bad, 2);
  EXPECT_EQ(s.snapshot().empty, 1);
  EXPECT_EQ(s.suggest_text(),
            "已载入 4 个爆率文件，共 7 条掉落  发现 1 处重复掉落，建议运行「智能诊断」查看详情  "
            "存在 2 处异常/未识别行，建议检查文件格式  1 个怪物文件没有掉落配置");
  EXPECT_EQ(s.file_label(0), "a祖玛教主  (3)");
  EXPECT_EQ(DropSession::count_line(2, 4), "共 2 / 4 个爆率文件");
}

TEST_F(StateTest, HealthyAndEmptyTips) {
  DropSession s;
  EXPECT_EQ(s.suggest_text(), "尚未载入爆率文件，点击上方「打开 MonItems 目录」即可开始");
  TempDir healthy;
  test::write_bytes(healthy.file("x.txt"), "1/2 金币\n");
  s.load_dir(healthy.path().string());
  EXPECT_EQ(s.suggest_text(), "已载入 1 个爆率文件，共 1 条掉落  状态健康。可用「智能方案」一键调整全服爆率");
}

TEST_F(StateTest, FolderWithoutDropFilesKeepsLoadedSet) {
  DropSession s;
  s.load_dir(dir_.path().string());
  TempDir none;
  test::write_bytes(none.file("readme.md"), "x");
  LoadDirResult r = s.load_dir(none.path().string());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.warning, "目录中没有发现 .txt 爆率文件：" + none.path().string());  // says which folder
  EXPECT_EQ(s.files().size(), 4u);
  EXPECT_EQ(s.last_dir(), dir_.path().string());
  LoadDirResult gone = s.load_dir(none.file("missing"));
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(s.files().size(), 4u);
}

TEST_F(StateTest, FiltersAndTableCells) {
  DropSession s;
  s.load_dir(dir_.path().string());
  EXPECT_EQ(s.filtered_files("  祖玛 ").size(), 1u);
  EXPECT_EQ(s.filtered_files("B").size(), 1u);  // case-insensitive
  EXPECT_EQ(s.filtered_files("").size(), 4u);
  s.select(0);
  // An item filter matching a section name shows every drop line of that section.
  auto boss = s.visible_drops("boss掉落");
  ASSERT_EQ(boss.size(), 2u);
  EXPECT_EQ(boss[0]->item(), "金币");
  EXPECT_EQ(s.visible_drops("屠龙").size(), 1u);
  EXPECT_EQ(s.table_status(2), "当前：a祖玛教主  ·  掉落 3 条  ·  显示 2 条");
  s.select(1);
  auto all = s.visible_drops("");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(drop_row_cells("b", *all[0]),
            (std::vector<std::string>{"b", "铁剑", "--", "1/0", "1", "特殊", "1/0 铁剑"}));
  EXPECT_EQ(drop_row_cells("b", *all[1]),
            (std::vector<std::string>{"b", "太阳水", "200.0000%", "2/1", "3", "必掉", "2/1 太阳水 3"}));
  EXPECT_EQ(drop_row_cells("b", *all[2])[2], "20.0000%");
}

TEST_F(StateTest, DirtyMarksAndSaves) {
  DropSession s;
  s.load_dir(dir_.path().string());
  s.select(3);
  s.edit_file(3).lines[0].set_odds(1, 20);
  s.mark_dirty(&s.files()[3]);
  EXPECT_TRUE(s.any_dirty());
  EXPECT_EQ(s.file_label(3), "● 白野猪  (1)");
  Result r = s.save_current();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, "已保存：白野猪（已备份 .bak）");
  EXPECT_EQ(r.message, "已保存 " + dir_.file("白野猪.TXT") + "\n原文件已备份为 .bak");
  EXPECT_FALSE(s.any_dirty());
  EXPECT_EQ(test::file_bytes(dir_.file("白野猪.TXT")), "1/20 \xC8\xE2\r\n");
  EXPECT_EQ(test::file_bytes(dir_.file("白野猪.TXT.bak")), "1/10 \xC8\xE2");

  DropSession empty;
  Result none = empty.save_all();
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.title(), "提示");
  EXPECT_EQ(none.message, "没有已打开的文件");
  EXPECT_EQ(empty.save_current().message, "没有已打开的文件");
}

TEST_F(StateTest, OpenFileAndReload) {
  DropSession s;
  Result bad = s.open_file(dir_.file("missing.txt"));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.severity, Severity::Error);
  EXPECT_EQ(bad.message, "读取失败：" + dir_.file("missing.txt") + "\n原因：文件或目录不存在");
  Result r = s.open_file(dir_.file("b.db"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, "已载入单个文件：b.db（3 条掉落）");
  EXPECT_TRUE(s.last_dir().empty());
  s.edit_file(0).lines.clear();
  Result again = s.reload_current();
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.status, "已重新载入：b（3 条掉落）");
}

// Undo steps: an operation that failed without changing anything leaves
// none; reading a file again or loading a folder discards what was recorded.
TEST_F(StateTest, UndoStepsOfFailedOperationsReloadsAndLoads) {
  DropSession s;
  ASSERT_TRUE(s.open_file(dir_.file("b.db")).ok);
  s.select(0);
  Result bad = s.edit_rows({0}, "", "不是数字", "");
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(s.undo().can_undo());
  EXPECT_FALSE(s.add_drop("", "10", "1").ok);
  EXPECT_FALSE(s.undo().can_undo());
  ASSERT_TRUE(s.set_rows_odds({0}, 7).ok);
  ASSERT_TRUE(s.scale_rows(std::nullopt, "0.5").ok);
  ASSERT_EQ(s.undo().stack().size(), 2u);
  EXPECT_EQ(s.undo().stack().back().desc, "倍率调整 ×0.5");
  ASSERT_TRUE(s.reload_current().ok);
  EXPECT_FALSE(s.undo().can_undo());
  ASSERT_TRUE(s.quick_scale(0.5).ok);
  EXPECT_EQ(s.undo().stack().size(), 1u);
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  EXPECT_FALSE(s.undo().can_undo());
  EXPECT_EQ(s.undo_last().message, "没有可撤销的操作");
}

// Saving all: a file that is not text is never written, a file another
// program changed is only overwritten after a yes, a backup that cannot be
// made is named, and the .bak holds what was on disk before this save.
TEST_F(StateTest, SaveAllSkipsBinaryAsksForChangedAndNamesMissingBackups) {
  const std::string bin = dir_.file("z.txt");
  test::write_bytes(bin, std::string("1/2 x\0\x01\x02", 8));
  DropSession s;
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  for (const auto& f : s.files()) EXPECT_EQ(f.binary(), f.path() == bin) << f.path();

  // Every text file gets an unsaved change; the binary one cannot have one.
  for (size_t i = 0; i < s.files().size(); ++i) {
    s.select(i);
    EXPECT_EQ(s.add_drop("测试物品", "99", "1").ok, !s.files()[i].binary()) << s.files()[i].path();
  }
  // Another program rewrites a.txt after the load.
  const std::string a = dir_.file("a祖玛教主.txt");
  test::write_bytes(a, "1/7 外部修改\r\n");
  Result q = s.save_all();
  EXPECT_EQ(q.severity, Severity::Question);
  EXPECT_FALSE(q.ok);
  EXPECT_NE(q.message.find(a), std::string::npos);
  EXPECT_EQ(test::file_bytes(a), "1/7 外部修改\r\n");  // nothing written yet

  // A backup that cannot be made: its place is taken by a folder.
  std::filesystem::create_directories(dir_.file("b.db.bak") + "/x");
  Result r = s.save_all(true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.severity, Severity::Warning);
  EXPECT_EQ(r.count, 4);
  EXPECT_NE(r.message.find("其中 1 个未能备份"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find(dir_.file("b.db")), std::string::npos);
  EXPECT_EQ(r.message.find("均已备份"), std::string::npos);
  EXPECT_EQ(test::file_bytes(bin), std::string("1/2 x\0\x01\x02", 8));
  EXPECT_FALSE(std::filesystem::exists(bin + ".bak"));
  EXPECT_EQ(test::file_bytes(a + ".bak"), "1/7 外部修改\r\n");

  // Written by us: no question the next time, and nothing left to write.
  Result again = s.save_all();
  EXPECT_NE(again.severity, Severity::Question);
  EXPECT_EQ(again.status, "没有需要保存的修改");
  // Saving the file that is not text by itself names it and writes nothing.
  s.select(std::find_if(s.files().begin(), s.files().end(), [](const DropFile& f) { return f.binary(); }) -
           s.files().begin());
  Result binary = s.save_current();
  EXPECT_FALSE(binary.ok);
  EXPECT_NE(binary.message.find(bin), std::string::npos) << binary.message;
}

// 全部保存 writes the files with unsaved changes only: an untouched file keeps
// its bytes (its own column spacing) and its older backup.
TEST_F(StateTest, SaveAllWritesOnlyTheChangedFiles) {
  const std::string a = dir_.file("a祖玛教主.txt");
  const std::string b = dir_.file("b.db");
  test::write_bytes(b, "1/0    铁剑\n2/1\t太阳水 3\n");
  test::write_bytes(b + ".bak", "older backup\n");
  DropSession s;
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  Result none = s.save_all();
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(test::file_bytes(b), "1/0    铁剑\n2/1\t太阳水 3\n");
  EXPECT_FALSE(std::filesystem::exists(a + ".bak"));
  const std::string a_before = test::file_bytes(a);
  s.select(0);
  ASSERT_EQ(s.files()[0].path(), a);
  ASSERT_TRUE(s.set_rows_odds({2}, 7).ok);
  Result r = s.save_all();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(test::file_bytes(a + ".bak"), a_before);
  EXPECT_NE(test::file_bytes(a), a_before);
  EXPECT_EQ(test::file_bytes(b), "1/0    铁剑\n2/1\t太阳水 3\n");
  EXPECT_EQ(test::file_bytes(b + ".bak"), "older backup\n");
  EXPECT_FALSE(s.any_dirty());
}

TEST_F(StateTest, SaveWaitsForAnotherSaveOfTheFolder) {
  DropSession s;
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  std::string why;
  FolderLock other;
  ASSERT_TRUE(other.acquire(dir_.path(), 0, why));
  Result r = s.save_current();
  EXPECT_EQ(r.severity, Severity::Error);
  EXPECT_NE(r.message.find(FOLDER_BUSY_MSG), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.current_file()->path() + ".bak"));
}

// A file the operator made read-only after the load is a write failure: not
// overwritten, its mode not reset from the value seen at load.
TEST_F(StateTest, FileMadeReadOnlyAfterLoadIsNotOverwritten) {
  DropSession s;
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  const std::string p = s.files()[0].path();
  const std::string before = test::file_bytes(p);
  namespace fs = std::filesystem;
  fs::permissions(platform::path_from_utf8(p), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  s.edit_file(0).lines[2].set_odds(1, 3);
  s.content_changed(size_t{0});
  Result r = s.save_all();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.severity, Severity::Error);
  EXPECT_NE(r.message.find(p), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("只读"), std::string::npos) << r.message;
  EXPECT_EQ(test::file_bytes(p), before);
#ifndef _WIN32  // (Windows keeps a read-only flag, not a mode)
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
#endif
  EXPECT_TRUE(s.is_dirty(0));
}

// A file with NUL bytes loads read-only: no operation changes it, and bulk
// operations pass it by.
TEST_F(StateTest, FilesThatAreNotTextAreReadOnly) {
  const std::string bin = dir_.file("z.txt");
  const std::string bytes("1/2 金币\n\0\0", 13);
  test::write_bytes(bin, bytes);
  DropSession s;
  ASSERT_TRUE(s.load_dir(dir_.path().string()).ok);
  size_t zi = 0;
  while (s.files()[zi].path() != bin) ++zi;
  s.select(zi);
  const std::string before = s.files()[zi].lines[0].to_line();
  for (Result r : {s.edit_rows({0}, "x", "5", ""), s.scale_rows(std::nullopt, "2"), s.delete_rows({0}),
                   s.duplicate_rows({0}), s.add_drop("x", "5", "1"), s.set_rows_odds({0}, 9), s.quick_scale(0.5)}) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, bin + " 不是文本文件（含 NUL 字节），只读打开，不能修改");  // says which file
  }
  EXPECT_EQ(s.files()[zi].lines[0].to_line(), before);
  EXPECT_FALSE(s.is_dirty(zi));
  EXPECT_EQ(s.file_label(zi), "z  (1)  [非文本·只读]");
  // "金币" is in a text file and in the read-only one: only the text file changes.
  Result k = s.keyword_adjust("金币", KeywordMode::Fixed, 7);
  EXPECT_TRUE(k.ok);
  EXPECT_EQ(s.files()[zi].lines[0].to_line(), before);
  EXPECT_FALSE(s.is_dirty(zi));
  EXPECT_TRUE(s.any_dirty());
  // Undo brings back the text file.
  EXPECT_TRUE(s.undo_last().ok);
  EXPECT_FALSE(s.any_dirty());
}

}  // namespace
}  // namespace lzk


namespace lzk {
namespace {

// Sorting the table orders the view's list of line indices only: every
// column of a real file comes out ordered by its key, ties in file order,
// and the file's lines are as they were.
TEST(SortRows, OrdersTheViewNotTheFile) {
  const std::filesystem::path real =
      std::filesystem::path(LZK_REALDATA) / "monitems" / "mirbeta__MirServer" / "白野猪.txt";
  if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real file at " << real;
  DropFile f(real.string());
  f.load();
  std::vector<std::string> before;
  std::vector<size_t> rows;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    before.push_back(f.lines[i].to_line());
    if (f.lines[i].is_drop()) rows.push_back(i);
  }
  ASSERT_GT(rows.size(), 50u);
  // Keys worked out here from the line's own fields.
  auto number = [&](size_t i, int column) -> double {
    const DropLine& l = f.lines[i];
    if (column == DROP_COL_COUNT) return l.count().empty() ? 1.0 : std::stod(std::string(l.count()));
    return l.den() > 0 ? static_cast<double>(l.num()) / static_cast<double>(l.den()) : -1.0;
  };
  auto text = [&](size_t i, int column) {
    return column == DROP_COL_ITEM ? std::string(f.lines[i].item()) : f.lines[i].to_line();
  };
  struct Case {
    int column;
    bool numeric;
  };
  const Case cases[] = {{DROP_COL_PROB, true},  {DROP_COL_RATE, true}, {DROP_COL_LEVEL, true},
                        {DROP_COL_COUNT, true}, {DROP_COL_ITEM, false}, {DROP_COL_LINE, false}};
  bool some_moved = false;
  for (const Case& c : cases) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << c.column << (ascending ? " ascending" : " descending"));
      std::vector<size_t> sorted = rows;
      sort_rows(f, sorted, c.column, ascending);
      std::vector<size_t> same = sorted;
      std::sort(same.begin(), same.end());
      ASSERT_EQ(same, rows) << "not a reordering of the rows";
      some_moved = some_moved || sorted != rows;
      for (size_t n = 1; n < sorted.size(); ++n) {
        size_t a = sorted[n - 1], b = sorted[n];
        int order = 0;  // -1: a before b by key, 0: equal keys
        if (c.numeric) {
          double ka = number(a, c.column), kb = number(b, c.column);
          order = ka < kb ? -1 : ka > kb ? 1 : 0;
        } else {
          order = text(a, c.column).compare(text(b, c.column));
          order = order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        if (!ascending) order = -order;
        ASSERT_LE(order, 0) << "line " << a << " before line " << b;
        if (order == 0) {
          ASSERT_LT(a, b) << "equal keys left file order";
        }
      }
    }
  }
  EXPECT_TRUE(some_moved);
  // File order for the file column (one name for all) and for no column.
  for (int column : {DROP_COL_FILE, -1, 7}) {
    std::vector<size_t> same = rows;
    sort_rows(f, same, column, false);
    EXPECT_EQ(same, rows) << column;
  }
  for (size_t i = 0; i < f.lines.size(); ++i) EXPECT_EQ(f.lines[i].to_line(), before[i]);
}

// Rows handed over in view order (a sorted table) are worked in file order.
TEST_F(StateTest, OperationsTakeRowsInFileOrder) {
  TempDir d;
  test::write_bytes(d.file("m.txt"), "1/10 一\n1/20 二\n; 注\n1/30 三\n1/40 四\n");
  for (const auto& rows : {std::vector<size_t>{4, 1}, std::vector<size_t>{1, 4}, std::vector<size_t>{4, 1, 4}}) {
    DropSession s;
    ASSERT_TRUE(s.load_dir(d.path().string()).ok);
    // An edit that fails on the second line it reaches has changed the first in file order.
    Result e = s.edit_rows(rows, "新", "abc", "");
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(s.files()[0].lines[1].to_line(), "1/20 新");
    EXPECT_EQ(s.files()[0].lines[4].to_line(), "1/40 四");
    // Copies go after the first line in file order, each line copied once.
    Result r = s.duplicate_rows(rows);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 2);
    std::vector<std::string> texts;
    for (const auto& l : s.files()[0].lines) texts.push_back(l.to_line());
    EXPECT_EQ(texts, (std::vector<std::string>{"1/10 一", "1/20 新", "1/40 四", "1/20 新", "; 注", "1/30 三", "1/40 四"}));
  }
}

}  // namespace
}  // namespace lzk
