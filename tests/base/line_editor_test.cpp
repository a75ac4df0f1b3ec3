/*
 * Checks LineEditor on real files: each test writes bytes into a temporary folder, opens them,
 * edits by line index, saves, and compares the bytes on disk and in the .bak file beside it. The
 * table tests keep the edit in a lambda per row, while one loop does the opening, saving and
 * checking. Replacing a line takes a zero-based index and the content the caller expects there, so
 * a stale index is refused instead of hitting another line. The later tests look at what a save
 * does to the file itself: inode, mode, owner, times and links. Backups depend on runs: a run
 * keeps the state from before its first save until begin_run or a new open starts another.
 */
#include "base/line_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "base/text_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

using test::names_in;

// Uses lstat, so a symbolic link is described itself and not its target. If the call fails the
// expectation is recorded and the zeroed struct is returned, so callers then compare against
// zeros.
struct stat stat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// EXPECT and not ASSERT: an ASSERT here would only leave this helper, not the test. A failed step
// is reported with its message and the test goes on.
void ok(const Result& r) { EXPECT_TRUE(r.ok) << r.message; }

// One file, the edits made to it, the bytes expected on disk afterwards.
struct GoldenCase {
  // Shown by SCOPED_TRACE, which is how a failure inside the shared loop is tied to its row.
  const char* name;
  std::string input;
  // The encoding open must detect, compared before the edit runs.
  LineEditor::Encoding encoding;
  // Runs between open and save, and may also check how the opened file was read.
  std::function<void(LineEditor&)> edit;
  std::string expected;
};

TEST(LineEditor, EditsChangeOnlyTheirLines) {
  // Chinese text in the literals is UTF-8, while GBK bytes are spelled as hex escapes, for example
  // BD F0 for 金. A hex escape takes in every hex digit after it, so the character following one
  // must not be 0-9 or a-f.
  const GoldenCase cases[] = {
      {"gbk file whose first lines also read as UTF-8",
       // "Name=" is followed by C3 A9: UTF-8 "é", GBK "茅"; the GBK line after it decides.
       "[Setup]\r\nName=\xC3\xA9\r\nGold=\xBD\xF0\xB1\xD2\r\nEnd", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         EXPECT_EQ(e.line_text(1), "Name=茅");
         EXPECT_EQ(e.line_text(2), "Gold=金币");
         ok(e.replace_line(1, "Name=茅", "Name=屠龙"));
         // "End" had no line end. It gains the CRLF, and the new last line is left without one, as
         // the file was before.
         ok(e.append_line("新行"));
       },
       "[Setup]\r\nName=\xCD\xC0\xC1\xFA\r\nGold=\xBD\xF0\xB1\xD2\r\nEnd\r\n\xD0\xC2\xD0\xD0"},
      {"utf-8 with a byte-order mark", "\xEF\xBB\xBF[NPC]\n商人=1\n", LineEditor::Encoding::Utf8,
       [](LineEditor& e) {
         EXPECT_TRUE(e.has_bom());
         EXPECT_EQ(e.line_text(0), "[NPC]");
         ok(e.replace_line(0, "[NPC]", "[商店]"));
         ok(e.insert_line(1, "备注"));
       },
       "\xEF\xBB\xBF[商店]\n备注\n商人=1\n"},
      {"utf-8 without a mark", "名字=测试\r\n", LineEditor::Encoding::Utf8,
       [](LineEditor& e) { ok(e.append_line("金")); }, "名字=测试\r\n金\r\n"},
      {"mixed line ends, no final line end", "a\r\nb\nc\rd\r\ne", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         // CRLF ends two lines (a and d) against one LF and one CR. It is also the end that "x"
         // and "e" are given below.
         EXPECT_EQ(e.line_end(), "\r\n");
         EXPECT_EQ(e.line_end_of(2), "\r");
         EXPECT_EQ(e.line_end_of(4), "");
         // A replaced line keeps its own end, here the lone CR, not the file's common one.
         ok(e.replace_line(2, "c", "C"));
         // The new line gets CRLF although "b", which it now precedes, ends in LF.
         ok(e.insert_line(1, "x"));
         ok(e.append_line("f"));
       },
       "a\r\nx\r\nb\nC\rd\r\ne\r\nf"},
      {"mostly LF", "a\nb\r\nc\n", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         // LF leads by two to one, so "top" and "d" get LF; the CRLF after "b" is left alone.
         ok(e.insert_line(0, "top"));
         ok(e.append_line("d"));
       },
       "top\na\nb\r\nc\nd\n"},
      {"lone CRs", "a\rb\r", LineEditor::Encoding::Gbk, [](LineEditor& e) { ok(e.insert_line(2, "z")); },
       "a\rb\rz\r"},
      {"ascii only is written as GBK", "Port=7000\r\n", LineEditor::Encoding::Gbk,
       [](LineEditor& e) { ok(e.replace_line(0, "Port=7000", "Name=金币")); }, "Name=\xBD\xF0\xB1\xD2\r\n"},
      {"empty file", "", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         // An empty file has no lines, not one empty line. With no line end to copy, appended
         // lines get CRLF, and the last one gets it too.
         EXPECT_EQ(e.line_count(), 0u);
         ok(e.append_line("金"));
         ok(e.append_line("b"));
       },
       "\xBD\xF0\r\nb\r\n"},
      {"empty lines stay", "\n\n\xBD\xF0\n\n", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         // Four LFs make four lines; nothing is counted after the final one. Index 3 is the empty
         // line after 金, so the expected text is "".
         EXPECT_EQ(e.line_count(), 4u);
         ok(e.replace_line(3, "", "x"));
       },
       "\n\n\xBD\xF0\nx\n"},
      {"neither GBK nor UTF-8",
       // 81 0A is a cut GBK pair; 82 with no trail likewise; the middle line is GBK.
       "ok\n\x81\n\xBD\xF0\n\x82", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         EXPECT_FALSE(e.decodes());
         EXPECT_EQ(e.line_text(1), "\uFFFD");
         EXPECT_FALSE(e.replace_line(1, e.line_text(1), "x").ok);  // shown text cannot name raw bytes
         // The expected content is given as raw bytes, but the new text is UTF-8 and gets encoded:
         // 币 is stored as B1 D2. The stray 82 on the last line must survive.
         ok(e.replace_line_bytes(1, "\x81", "币"));
         ok(e.replace_line(2, "金", "金金"));
       },
       "ok\n\xB1\xD2\n\xBD\xF0\xBD\xF0\n\x82"},
      {"a BOM before bytes that are not UTF-8 is just bytes", "\xEF\xBB\xBF\xBD\xF0\n", LineEditor::Encoding::Gbk,
       [](LineEditor& e) {
         EXPECT_FALSE(e.has_bom());
         ok(e.append_line("a"));
       },
       "\xEF\xBB\xBF\xBD\xF0\na\n"},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, because every save here leaves an f.txt.bak behind.
    TempDir dir;
    fs::path p = dir.path() / "f.txt";
    write_bytes(p.string(), c.input);
    LineEditor e;
    ok(e.open(p));
    EXPECT_EQ(e.encoding(), c.encoding);
    // Checked before the edit, so bytes lost while opening are not blamed on the edit.
    EXPECT_EQ(e.bytes(), c.input);
    EXPECT_FALSE(e.modified());
    c.edit(e);
    EXPECT_EQ(e.bytes(), c.expected);
    ok(e.save());
    EXPECT_EQ(file_bytes(p.string()), c.expected);
    // Each row has to change the bytes. A save without changes makes no .bak, and this check would
    // fail.
    EXPECT_EQ(file_bytes(p.string() + ".bak"), c.input);
    // Reopened, the saved file reads back to the same bytes.
    LineEditor again;
    ok(again.open(p));
    EXPECT_EQ(again.bytes(), c.expected);
  }
}

// The lambda returns the Result instead of checking it, so the loop can test the refusal. msg is
// the exact text shown to the user, where lines count from one: index 1 is 第 2 行.
struct RefusedCase {
  const char* name;
  std::function<Result(LineEditor&)> edit;
  const char* msg;
};

TEST(LineEditor, RefusedEditsChangeNothing) {
  // Three lines, the last without a line end. Valid indices are 0 to 2 for replacing and 0 to 3
  // for inserting, so the first refused ones are 3 and 4.
  const std::string input = "[Setup]\r\nGold=\xBD\xF0\xB1\xD2\r\nEnd";
  const RefusedCase cases[] = {
      {"line no longer holds the expected text", [](LineEditor& e) { return e.replace_line(1, "Gold=银币", "x"); },
       "第 2 行的内容已经变了，未修改。请重新查找要改的行"},
      {"expected bytes differ", [](LineEditor& e) { return e.replace_line_bytes(0, "[setup]", "x"); },
       "第 1 行的内容已经变了，未修改。请重新查找要改的行"},
      {"line past the end", [](LineEditor& e) { return e.replace_line(3, "", "x"); }, "第 4 行不存在（文件共 3 行）"},
      {"insert past the end", [](LineEditor& e) { return e.insert_line(4, "x"); }, "第 5 行不存在（文件共 3 行）"},
      {"line break in new text", [](LineEditor& e) { return e.append_line("a\r\nb"); }, "新内容不能有换行"},
      {"new text not UTF-8", [](LineEditor& e) { return e.insert_line(0, "\xBD\xF0"); },
       "新内容不是有效的 UTF-8 文本"},
      {"character GBK cannot hold", [](LineEditor& e) { return e.replace_line(2, "End", "End😀"); },
       "“😀”无法用 GBK 编码保存（服务端文件是 GBK 编码），未修改"},
      {"raw bytes that changed", [](LineEditor& e) { return e.replace_line_raw(1, "Gold=1", "Gold=2"); },
       "第 2 行的内容已经变了，未修改。请重新查找要改的行"},
      {"raw bytes with a line break", [](LineEditor& e) { return e.replace_line_raw(2, "End", "E\nnd"); },
       "新内容不能有换行"},
      {"UTF-8 chosen for a GBK file", [](LineEditor& e) { return e.set_encoding(LineEditor::Encoding::Utf8); },
       "文件不是 UTF-8 编码，不能按 UTF-8 写入"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path p = dir.path() / "f.txt";
    write_bytes(p.string(), input);
    LineEditor e;
    ok(e.open(p));
    // The editor is freshly opened for each row, so a refusal that did change something cannot
    // leak into the next row.
    Result r = c.edit(e);
    EXPECT_FALSE(r.ok);
    // A refused edit is a warning; opening a folder, in a later test, is an error.
    EXPECT_EQ(r.severity, Severity::Warning);
    EXPECT_EQ(r.message, c.msg);
    EXPECT_EQ(e.bytes(), input);
    EXPECT_FALSE(e.modified());
  }
}

TEST(LineEditor, ChosenEncodingAndRawBytes) {
  TempDir dir;
  const fs::path p = dir.path() / "MapInfo.txt";
  // A plain ASCII file reads the same in both: the caller may choose.
  write_bytes(p.string(), "0 BiQi\r\n");
  LineEditor e;
  ok(e.open(p));
  EXPECT_EQ(e.encoding(), LineEditor::Encoding::Gbk);
  // Accepted because ASCII bytes are the same in both encodings; the choice only decides how later
  // text is written.
  ok(e.set_encoding(LineEditor::Encoding::Utf8));
  ok(e.append_line("1 比奇"));
  EXPECT_EQ(e.bytes(), "0 BiQi\r\n1 比奇\r\n");
  // Now it holds UTF-8 text: GBK is refused and nothing changes.
  Result r = e.set_encoding(LineEditor::Encoding::Gbk);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "文件是 UTF-8 编码，不能按 GBK 写入");
  // The refused call must leave the earlier choice in force, or the save below would write in the
  // wrong encoding.
  EXPECT_EQ(e.encoding(), LineEditor::Encoding::Utf8);
  ok(e.save());
  EXPECT_EQ(file_bytes(p.string()), "0 BiQi\r\n1 比奇\r\n");

  // A line that decodes in no encoding is changed byte for byte.
  write_bytes(p.string(), "\xFF\xFE GatePort=7000\nEnd\n");
  // Opens the same path again with the same editor after the file was rewritten from outside. The
  // .bak checked below holds this newer content, so open also starts a new run for backups.
  ok(e.open(p));
  EXPECT_FALSE(e.decodes());
  // Both arguments are raw bytes here and nothing is encoded, so FF FE can appear in the new
  // content as well.
  ok(e.replace_line_raw(0, "\xFF\xFE GatePort=7000", "\xFF\xFE GatePort=7100"));
  ok(e.save());
  EXPECT_EQ(file_bytes(p.string()), "\xFF\xFE GatePort=7100\nEnd\n");
  EXPECT_EQ(file_bytes(p.string() + ".bak"), "\xFF\xFE GatePort=7000\nEnd\n");
}

TEST(LineEditor, StaleIndexAfterAnInsertIsRefused) {
  TempDir dir;
  fs::path p = dir.path() / "Npcs.txt";
  write_bytes(p.string(), "a\nb\n");
  LineEditor e;
  ok(e.open(p));
  // The caller found "b" at index 1, then another edit put a line in front of it.
  ok(e.insert_line(0, "new"));
  // The lines are now new, a, b, so index 1 holds "a". Only the expected text "b" reveals that the
  // index is out of date; at index 2 the same edit succeeds.
  Result r = e.replace_line(1, "b", "B");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(e.bytes(), "new\na\nb\n");
  ok(e.replace_line(2, "b", "B"));
  EXPECT_EQ(e.bytes(), "new\na\nB\n");
}

TEST(LineEditor, BackupHoldsTheStateBeforeTheRun) {
  TempDir dir;
  fs::path p = dir.path() / "MapInfo.txt";
  fs::path bak = dir.path() / "MapInfo.txt.bak";
  write_bytes(p.string(), "v1\n");
  write_bytes(bak.string(), "a backup from long ago\n");
  // The .bak keeps the original's modification time.
  const struct timespec old_times[2] = {{1500000000, 0}, {1500000000, 123456789}};
  // The first entry is the access time, the second the modification time. Its odd nanoseconds show
  // below whether the backup keeps the time in full or cut to seconds.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old_times, 0), 0);

  LineEditor e;
  ok(e.open(p));
  ok(e.replace_line(0, "v1", "v2"));
  Result first = e.save();
  ok(first);
  EXPECT_EQ(first.message, "已保存 MapInfo.txt，原文件已备份为 MapInfo.txt.bak");
  EXPECT_EQ(file_bytes(p.string()), "v2\n");
  // The backup that was there before the run is overwritten by the first save.
  EXPECT_EQ(file_bytes(bak.string()), "v1\n");
  struct stat bst = stat_of(bak);
  EXPECT_EQ(bst.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(bst.st_mtim.tv_nsec, 123456789);

  // A second save in the same run: the .bak still holds the state before the run.
  ok(e.replace_line(0, "v2", "v3"));
  Result second = e.save();
  ok(second);
  // The first save told the user about the backup in message. This one made none, so message stays
  // empty and the news goes to status.
  EXPECT_EQ(second.message, "");
  EXPECT_EQ(second.status, "已保存 MapInfo.txt");
  EXPECT_EQ(file_bytes(p.string()), "v3\n");
  EXPECT_EQ(file_bytes(bak.string()), "v1\n");

  // The next run backs up what the last one saved.
  e.begin_run();
  ok(e.append_line("v4"));
  ok(e.save());
  EXPECT_EQ(file_bytes(p.string()), "v3\nv4\n");
  EXPECT_EQ(file_bytes(bak.string()), "v3\n");
  // Compares the whole folder, so a temporary file left behind by a save would fail here.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"MapInfo.txt", "MapInfo.txt.bak"}));
}

TEST(LineEditor, SavingWithoutChangesWritesNothingNew) {
  TempDir dir;
  fs::path p = dir.path() / "a.txt";
  write_bytes(p.string(), "x\r\ny");
  LineEditor e;
  ok(e.open(p));
  // An edit that puts back the same text is no change either.
  ok(e.replace_line(0, "x", "x"));
  EXPECT_FALSE(e.modified());
  Result r = e.save();
  ok(r);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.status, "没有改动，无需保存");
  EXPECT_FALSE(fs::exists(p.string() + ".bak"));

  ok(e.replace_line(1, "y", "z"));
  EXPECT_TRUE(e.modified());
  ok(e.save());
  const std::string saved = file_bytes(p.string());
  // A save puts a new file in place of the old one, as the hard-link test below shows, so an
  // unchanged inode means that no save took place.
  const ino_t ino = stat_of(p).st_ino;
  e.begin_run();
  ok(e.save());
  EXPECT_EQ(file_bytes(p.string()), saved);
  EXPECT_EQ(stat_of(p).st_ino, ino);  // not even rewritten
  // begin_run allowed a new backup, but with nothing to save none is made. Otherwise this would
  // read "x\r\nz".
  EXPECT_EQ(file_bytes(p.string() + ".bak"), "x\r\ny");
}

TEST(LineEditor, FileChangedOnDiskIsRefused) {
  struct Change {
    const char* name;
    // Plays the other program, acting between the editor's edit and its save.
    std::function<void(const fs::path&)> change;
    const char* msg;
  };
  const Change changes[] = {
      {"other size", [](const fs::path& p) { write_bytes(p.string(), "b\nc\nother\n"); },
       "文件已被其他程序修改，请重新打开后再编辑"},
      {"same size, time put back",
       [](const fs::path& p) {
         // Both texts are four bytes long and the modification time is put back, so comparing size
         // and time alone would miss this change.
         struct stat st {};
         ASSERT_EQ(::stat(p.c_str(), &st), 0);
         write_bytes(p.string(), "B\nc\n");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       },
       "文件已被其他程序修改，请重新打开后再编辑"},
      {"replaced by another file", [](const fs::path& p) {
         // The bytes are the same as before, yet the path now names a different file, and that
         // alone must be refused.
         write_bytes(p.string() + ".new", "b\nc\n");
         fs::rename(p.string() + ".new", p);
       },
       "文件已被其他程序修改，请重新打开后再编辑"},
      {"removed", [](const fs::path& p) { fs::remove(p); }, "文件已被删除或移走，请重新打开后再编辑"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path p = dir.path() / "Npcs.txt";
    write_bytes(p.string(), "b\nc\n");
    LineEditor e;
    ok(e.open(p));
    // Gives save something to write; an unchanged editor has nothing to save.
    ok(e.append_line("d"));
    c.change(p);
    // Taken after the outside change, with "" for a removed file. Comparing against it later shows
    // that save neither overwrote the other program's work nor brought the file back.
    const std::string after_change = fs::exists(p) ? file_bytes(p.string()) : "";
    Result r = e.save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.severity, Severity::Warning);
    EXPECT_EQ(r.message, c.msg);
    EXPECT_EQ(fs::exists(p) ? file_bytes(p.string()) : "", after_change);
    // The refusal has to come before the backup is made, or a .bak would appear here.
    EXPECT_FALSE(fs::exists(p.string() + ".bak"));
  }
}

TEST(LineEditor, ModeOwnerAndReadOnly) {
  TempDir dir;
  fs::path p = dir.path() / "!Setup.txt";
  write_bytes(p.string(), "a\n");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  LineEditor e;
  ok(e.open(p));
  ok(e.append_line("b"));
  ok(e.save());
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(stat_of(p).st_mode & 07777, 0640u);
  EXPECT_EQ(stat_of(dir.path() / "!Setup.txt.bak").st_mode & 07777, 0640u);

  // Read-only: refused, even for a process that could write anyway.
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  LineEditor ro;
  ok(ro.open(p));
  // Opening and editing a read-only file both work; only save refuses.
  ok(ro.append_line("c"));
  Result r = ro.save();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "!Setup.txt 是只读文件，未保存。请先去掉只读属性");
  EXPECT_EQ(file_bytes(p.string()), "a\nb\n");
  // Still the backup from the first editor's save. The refused save must not replace it with
  // "a\nb\n".
  EXPECT_EQ(file_bytes(p.string() + ".bak"), "a\n");
  EXPECT_EQ(stat_of(p).st_mode & 07777, 0444u);
}

TEST(LineEditor, OwnerAndGroupAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  TempDir dir;
  fs::path p = dir.path() / "Config.ini";
  write_bytes(p.string(), "[Server]\n");
  // Numeric ids need no matching account. The two differ, so swapping owner and group would be
  // noticed.
  ASSERT_EQ(::chown(p.c_str(), 4321, 4322), 0);
  LineEditor e;
  ok(e.open(p));
  ok(e.append_line("Name=x"));
  ok(e.save());
  struct stat st = stat_of(p);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(file_bytes(p.string() + ".bak"), "[Server]\n");
}

TEST(LineEditor, OldBackupThatIsALinkIsReplacedNotFollowed) {
  struct LinkCase {
    const char* name;
    std::function<void(const fs::path& original, const fs::path& bak, const fs::path& victim)> make;
  };
  // Writing into the existing .bak would, in the first two rows, write into the original itself,
  // and in the third into victim.txt. The old name has to be replaced by a new file.
  const LinkCase cases[] = {
      {"hard link to the original",
       [](const fs::path& o, const fs::path& b, const fs::path&) { fs::create_hard_link(o, b); }},
      {"symbolic link to the original",
       [](const fs::path& o, const fs::path& b, const fs::path&) { fs::create_symlink(o, b); }},
      {"symbolic link to another file",
       [](const fs::path&, const fs::path& b, const fs::path& v) { fs::create_symlink(v, b); }},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path p = dir.path() / "MonGen.txt";
    fs::path bak = dir.path() / "MonGen.txt.bak";
    fs::path victim = dir.path() / "victim.txt";
    fs::path other_name = dir.path() / "other-name.txt";
    write_bytes(p.string(), "old\r\n");
    write_bytes(victim.string(), "victim");
    fs::create_hard_link(p, other_name);  // a second name of the original's bytes
    c.make(p, bak, victim);
    LineEditor e;
    ok(e.open(p));
    ok(e.replace_line(0, "old", "new"));
    ok(e.save());
    EXPECT_EQ(file_bytes(p.string()), "new\r\n");
    // symlink_status does not follow links, so a .bak that was still a link would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bak)));
    EXPECT_EQ(file_bytes(bak.string()), "old\r\n");
    // Different inodes show that the backup is a file of its own and not a second name of the
    // saved one.
    EXPECT_NE(stat_of(bak).st_ino, stat_of(p).st_ino);
    // Nothing was written through an existing name.
    EXPECT_EQ(file_bytes(other_name.string()), "old\r\n");
    EXPECT_EQ(file_bytes(victim.string()), "victim");
  }
}

TEST(LineEditor, NewFileAndEditingThroughALink) {
  TempDir dir;
  fs::path p = dir.path() / "new.txt";
  LineEditor e;
  // A missing path opens as an empty document; the file first appears on save.
  ok(e.open(p));
  EXPECT_EQ(e.line_count(), 0u);
  EXPECT_EQ(e.encoding(), LineEditor::Encoding::Gbk);
  ok(e.append_line("金币"));
  ok(e.save());
  EXPECT_EQ(file_bytes(p.string()), "\xBD\xF0\xB1\xD2\r\n");
  EXPECT_FALSE(fs::exists(p.string() + ".bak"));  // nothing was there before

  // A link stays a link; the file it points to is edited and backed up.
  fs::create_symlink(p, dir.path() / "link.txt");
  LineEditor l;
  ok(l.open(dir.path() / "link.txt"));
  ok(l.append_line("x"));
  ok(l.save());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(file_bytes(p.string()), "\xBD\xF0\xB1\xD2\r\nx\r\n");
  // The backup is named after the link's target, so the folder listing below has no link.txt.bak.
  EXPECT_EQ(file_bytes(p.string() + ".bak"), "\xBD\xF0\xB1\xD2\r\n");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"new.txt", "new.txt.bak", "link.txt"}));

  // Another program created the file meanwhile: its file is not replaced.
  LineEditor late;
  // At this point late.txt does not exist. Save has to notice that it has appeared since and leave
  // it alone.
  ok(late.open(dir.path() / "late.txt"));
  ok(late.append_line("mine"));
  write_bytes(dir.file("late.txt"), "theirs");
  Result refused = late.save();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "文件已被其他程序修改，请重新打开后再编辑");
  EXPECT_EQ(file_bytes(dir.file("late.txt")), "theirs");
  fs::remove(dir.path() / "late.txt");

  // A folder, or a file in a folder that does not exist.
  LineEditor d;
  Result folder = d.open(dir.path());
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.severity, Severity::Error);
  LineEditor m;
  // Open does not mind the missing folder. The failure comes from save, which does not create the
  // folder.
  ok(m.open(dir.path() / "no" / "x.txt"));
  ok(m.append_line("x"));
  Result nowhere = m.save();
  EXPECT_FALSE(nowhere.ok);
  EXPECT_EQ(nowhere.message, "保存 x.txt 失败：文件或目录不存在");
}

// Every real script and configuration file opens and, unchanged, gives back its bytes.
TEST(LineEditor, RealServerFilesRoundTrip) {
  // LZK_REALDATA has to be a string the build defines. If either folder is absent the test is
  // skipped, including the totals at the end.
  const fs::path roots[] = {fs::path(LZK_REALDATA) / "npc_scripts", fs::path(LZK_REALDATA) / "server_layout"};
  size_t files = 0, utf8 = 0, gbk = 0, undecodable = 0;
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) GTEST_SKIP() << "no real data at " << root;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      LineEditor e;
      Result r = e.open(entry.path());
      ASSERT_TRUE(r.ok) << entry.path() << r.message;
      const std::string bytes = read_bytes(entry.path());
      ASSERT_EQ(e.bytes(), bytes) << entry.path();
      for (size_t i = 0; i < e.line_count(); ++i) {
        // Every line that decodes can be found by its shown text.
        if (e.line_text(i).find("\uFFFD") == std::string::npos) {
          // Replacing a line with its own text sends it through decoding and encoding. A character
          // that came back as other bytes would show in the comparison after the loop.
          ASSERT_TRUE(e.replace_line(i, e.line_text(i), e.line_text(i)).ok) << entry.path() << " line " << i;
        }
      }
      EXPECT_EQ(e.bytes(), bytes) << entry.path();
      ++files;
      (e.encoding() == LineEditor::Encoding::Utf8 ? utf8 : gbk)++;
      // Counted but not a failure: such files still have to give back their bytes.
      if (!e.decodes()) ++undecodable;
    }
  }
  // Guards against passing on a nearly empty folder. Plain ASCII files count as GBK in these
  // totals.
  EXPECT_GT(files, 300u);
  EXPECT_GT(utf8, 0u);
  EXPECT_GT(gbk, utf8);
  RecordProperty("undecodable", static_cast<int>(undecodable));
}

}  // namespace
}  // namespace lzk
