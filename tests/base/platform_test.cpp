// The platform layer, through its own interface only, so the same cases run
// on Linux and (cross-built) on Windows.
#include "base/platform.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::FileKind;
using platform::FileStatus;
using test::TempDir;

// On Windows a path built from a narrow string is read in the system code page, so UTF-8 names
// have to go through path_from_utf8.
fs::path u8(const char* s) { return platform::path_from_utf8(s); }

// Binary mode keeps Windows from turning "\n" into CR LF, which would upset the byte and size
// checks. Errors are not reported here; they show up in later comparisons.
void put(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A file that cannot be opened gives an empty string, so absence has to be checked separately.
std::string get(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(Platform, ChineseNamesRoundTrip) {
  TempDir d;
  const fs::path name = u8("掉落 文件.txt");
  EXPECT_EQ(platform::path_to_utf8(name), "掉落 文件.txt");
  put(d.path() / name, "1/2 金币\r\n");
  std::map<std::string, bool> seen;
  ASSERT_EQ(platform::list_folder(d.path(), [&](std::string_view n, bool regular) { seen[std::string(n)] = regular; }),
            0);
  // Also shows that "." and ".." are not listed. It must come before the lookup below, since
  // operator[] would add a missing name.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen["掉落 文件.txt"]);
  FileStatus st;
  ASSERT_EQ(platform::stat_path(d.path() / name, st), 0);
  EXPECT_EQ(st.kind, FileKind::Regular);
  EXPECT_EQ(st.size, 12u);  // "1/2 " + two three-byte characters + CR LF
}

TEST(Platform, ListingTellsFilesFromFolders) {
  TempDir d;
  put(d.path() / "a.txt", "x");
  fs::create_directory(d.path() / "sub");
  std::map<std::string, bool> seen;
  ASSERT_EQ(platform::list_folder(d.path(), [&](std::string_view n, bool regular) { seen[std::string(n)] = regular; }),
            0);
  EXPECT_EQ(seen, (std::map<std::string, bool>{{"a.txt", true}, {"sub", false}}));
  // Failures come back as errno values, so the same constant is expected on either system.
  EXPECT_EQ(platform::list_folder(d.path() / "missing", [](std::string_view, bool) {}), ENOENT);
}

TEST(Platform, ReadsThroughAnOpenFolder) {
  TempDir d;
  put(d.path() / u8("一.txt"), "甲乙");
  // Starts at -1 so that the 0 checked below must have been written by open_folder.
  int err = -1;
  const int dir = platform::open_folder(d.path(), err);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(err, 0);
  // The name is UTF-8 and relative to the open folder, so no full path is needed.
  File f = File::open_read_at(dir, "一.txt", err);
  ASSERT_TRUE(f.valid()) << err;
  char buf[16];
  const long n = f.read(buf, sizeof buf, err);
  // A negative count means the read failed. It is turned into an empty string and not cast to a
  // huge size.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "甲乙");
  File none = File::open_read_at(dir, "二.txt", err);
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(err, ENOENT);
  platform::close_folder(dir);
  put(d.path() / "plain", "x");
  // A plain file is not a folder. The exact error is left open, only that one is given.
  EXPECT_EQ(platform::open_folder(d.path() / "plain", err), -1);
  EXPECT_NE(err, 0);
}

TEST(Platform, RenamesReplaceOrRefuse) {
  TempDir d;
  const fs::path a = d.path() / "a", b = d.path() / "b", c = d.path() / "c";
  put(a, "new");
  put(b, "old");
  // A refused rename must leave both files as they were, so both contents are read back.
  EXPECT_EQ(platform::rename_no_replace(a, b), EEXIST);
  EXPECT_EQ(get(a), "new");
  EXPECT_EQ(get(b), "old");
  EXPECT_EQ(platform::rename_replace(a, b), 0);
  EXPECT_EQ(get(b), "new");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(platform::rename_no_replace(b, c), 0);
  EXPECT_EQ(get(c), "new");
  EXPECT_EQ(platform::remove_file(c), 0);
  EXPECT_EQ(platform::remove_file(c), ENOENT);
}

TEST(Platform, NewFilesAreExclusiveAndKeepWhatIsWritten) {
  TempDir d;
  const fs::path p = d.path() / "n.tmp";
  int err = 0;
  File f = File::create_new(p, err);
  ASSERT_TRUE(f.valid()) << err;
  // Nine bytes: three characters of three bytes each.
  EXPECT_EQ(f.write_all("甲乙丙", 9), 0);
  EXPECT_EQ(f.sync(), 0);
  EXPECT_EQ(f.close(), 0);
  EXPECT_EQ(get(p), "甲乙丙");
  // The file from above is still there, so a second exclusive creation has to fail and not
  // truncate it.
  File again = File::create_new(p, err);
  EXPECT_FALSE(again.valid());
  EXPECT_EQ(err, EEXIST);
}

TEST(Platform, CopyKeepsBytesAndTime) {
  TempDir d;
  const fs::path from = d.path() / "from", to = d.path() / "to";
  // 200003 bytes with a different tail, so a copy that stops early is noticed.
  put(from, std::string(200000, 'x') + "end");
  // Two days back, so the copy cannot match the time merely by being made at the same moment.
  fs::last_write_time(from, fs::file_time_type::clock::now() - std::chrono::hours(48));
  int err = 0;
  File in = File::open_read(from, err);
  ASSERT_TRUE(in.valid());
  FileStatus st;
  ASSERT_EQ(in.status(st), 0);
  File out = File::create_new(to, err);
  ASSERT_TRUE(out.valid());
  EXPECT_EQ(out.copy_from(in, st.size), 0);
  // Must follow the copying, since each write sets the modification time anew.
  EXPECT_EQ(out.set_times_like(st, from), 0);
  EXPECT_EQ(out.close(), 0);
  EXPECT_EQ(get(to), get(from));
  EXPECT_EQ(fs::last_write_time(to), fs::last_write_time(from));
}

TEST(Platform, LockIsExclusiveUntilClosed) {
  TempDir d;
  const fs::path p = d.path() / "x.lock";
  int err = 0;
  File first = File::open_lock(p, err);
  // Two handles on one file in the same process. The lock has to belong to the handle, not to the
  // process, or the second try_lock would succeed.
  File second = File::open_lock(p, err);
  ASSERT_TRUE(first.valid() && second.valid());
  EXPECT_EQ(first.try_lock(), 0);
  EXPECT_EQ(second.try_lock(), EWOULDBLOCK);
  // Closing is what releases the lock; there is no separate unlock step here.
  EXPECT_EQ(first.close(), 0);
  EXPECT_EQ(second.try_lock(), 0);
}

TEST(Platform, FolderLockIsExclusive) {
  TempDir d;
  int err = 0;
  File first = File::open_folder_for_lock(d.path(), err);
  File second = File::open_folder_for_lock(d.path(), err);
  ASSERT_TRUE(first.valid() && second.valid());
  EXPECT_EQ(first.try_lock(), 0);
  EXPECT_EQ(second.try_lock(), EWOULDBLOCK);
  // Opening for a lock must not create the folder.
  File missing = File::open_folder_for_lock(d.path() / "gone", err);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(err, ENOENT);
}

TEST(Platform, ProcessesAndTime) {
  EXPECT_GT(platform::process_id(), 0);
  EXPECT_TRUE(platform::process_may_run(platform::process_id()));
  // 2000-01-02 12:00 UTC is the 2nd or 3rd of January in every time zone.
  const std::tm tm = platform::local_time(946814400);
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 are January 2000.
  EXPECT_EQ(tm.tm_year, 100);
  EXPECT_EQ(tm.tm_mon, 0);
  EXPECT_TRUE(tm.tm_mday == 2 || tm.tm_mday == 3) << tm.tm_mday;
}

TEST(Platform, ModulesAndLibraryNames) {
  std::string why;
  const platform::Module m = platform::Module::load(platform::module_file_name("no-such-module-here"), why);
  EXPECT_FALSE(m.loaded());
  // A failed load has to explain itself, not just return an unloaded module.
  EXPECT_FALSE(why.empty());
  const std::string curl = platform::system_library_name("curl", 4);
  EXPECT_TRUE(curl == "libcurl.so.4" || curl == "libcurl-4.dll") << curl;
}

TEST(Platform, ProbeOfAClosedPortIsRefused) {
  // Port 1 on the loopback address: nothing listens there.
  EXPECT_EQ(platform::tcp_connect_error("127.0.0.1", 1, 3), "连接被拒绝");
}

}  // namespace
}  // namespace lzk
