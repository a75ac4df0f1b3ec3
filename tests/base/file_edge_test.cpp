// Writing a user's file: backups that never damage the original, owner, mode
// and read-only files, leftovers of interrupted saves, the folder lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/text_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

ino_t inode_of(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// The states a .bak can be in when a save starts: none, an older file, a hard
// link or a symbolic link to the original (left by an interrupted save or made
// by hand). In every case the original's old bytes end in the .bak and the
// new bytes in the file, and the .bak is a file of its own.
TEST(FileEdge, BackupNeverWritesThroughTheOriginal) {
  enum class Bak { None, Older, HardLink, SymLink };
  for (Bak kind : {Bak::None, Bak::Older, Bak::HardLink, Bak::SymLink}) {
    for (bool cheap : {true, false}) {  // replace_with_backup, or make_backup alone
      SCOPED_TRACE(static_cast<int>(kind) * 2 + cheap);
      TempDir dir;
      const std::string p = dir.file("a.txt"), bak = p + ".bak";
      write_bytes(p, "old bytes\r\n");
      if (kind == Bak::Older) write_bytes(bak, "an older backup");
      if (kind == Bak::HardLink) fs::create_hard_link(p, bak);
      if (kind == Bak::SymLink) fs::create_symlink(p, bak);
      BackupOutcome b;
      if (cheap) {
        b = replace_with_backup(p, "new bytes\r\n");
        EXPECT_EQ(file_bytes(p), "new bytes\r\n");
      } else {
        b = make_backup(p);
        EXPECT_EQ(file_bytes(p), "old bytes\r\n");
      }
      EXPECT_TRUE(b.ok) << b.error;
      EXPECT_EQ(b.path, bak);
      EXPECT_EQ(file_bytes(bak), "old bytes\r\n");
      EXPECT_FALSE(fs::is_symlink(bak));
      EXPECT_NE(inode_of(p), inode_of(bak));
      EXPECT_EQ(fs::hard_link_count(p), 1u);
      // Nothing else is left in the folder.
      size_t entries = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
      EXPECT_EQ(entries, 2u);
    }
  }
}

// A full disk while writing: the file keeps its old bytes and the error
// reaches the caller. The size limit of a child process stands in for the
// full disk (writes past it fail with EFBIG, as a full disk fails with ENOSPC).
TEST(FileEdge, FailedWriteLeavesFileAndBackupIntact) {
  TempDir dir;
  const std::string p = dir.file("a.txt"), bak = p + ".bak";
  write_bytes(p, "1/2 x\r\n");
  fs::create_hard_link(p, bak);  // the worst case of the old code: truncating one truncated both
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int code = 0;
    try {
      replace_with_backup(p, std::string(4096, 'x'));
      code = 1;  // must not succeed
    } catch (const FileError&) {
      code = 0;
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(p), "1/2 x\r\n");
  EXPECT_EQ(file_bytes(bak), "1/2 x\r\n");
  EXPECT_EQ(fs::hard_link_count(p), 1u);  // the backup became a file of its own
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary left behind
}

TEST(FileEdge, ModeOwnerAndReadOnlyAreTakenAtWriteTime) {
  TempDir dir;
  const std::string p = dir.file("a.txt");
  write_bytes(p, "x");
  ::chmod(p.c_str(), 0604);
  write_file_atomic(p, "y");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  if (::geteuid() == 0) {
    // The server's own user keeps its file when root saves it.
    ASSERT_EQ(::chown(p.c_str(), 4321, 4322), 0);
    write_file_atomic(p, "z");
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A copied backup keeps them too.
    ASSERT_TRUE(make_backup(p).ok);
    ASSERT_EQ(::stat((p + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }

  // Made read-only after it was read: a write failure, bytes unchanged, for
  // the plain write and the backed-up one alike.
  ::chmod(p.c_str(), 0444);
  const std::string before = file_bytes(p);
  EXPECT_THROW(write_file_atomic(p, "w"), FileError);
  EXPECT_THROW(replace_with_backup(p, "w"), FileError);
  EXPECT_EQ(file_bytes(p), before);
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(FileEdge, BackupThatCannotBeMadeIsReportedAndTheSaveGoesOn) {
  TempDir dir;
  const std::string p = dir.file("a.txt");
  write_bytes(p, "old");
  fs::create_directories(p + ".bak/inside");  // a folder where the backup should go
  BackupOutcome b = replace_with_backup(p, "new");
  EXPECT_FALSE(b.ok);
  EXPECT_FALSE(b.error.empty());
  EXPECT_EQ(file_bytes(p), "new");
  EXPECT_TRUE(fs::is_directory(p + ".bak/inside"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(FileEdge, LeftoversOfInterruptedSavesAreRemovedAndNothingElse) {
  TempDir dir;
  const std::vector<std::string> ours = {".a.txt.lzk-123-0.tmp", ".a.txt.bak.lzk.bak-99-7.tmp", ".a.txt.tmp4242-3"};
  const std::vector<std::string> theirs = {"a.txt", "a.txt.bak", ".hidden", ".a.txt.tmp", ".a.txt.lzk-x-1.tmp",
                                           "b.tmp", ".notes.tmp1-a"};
  for (const auto& n : ours) write_bytes(dir.file(n), "partial");
  for (const auto& n : theirs) write_bytes(dir.file(n), "keep");
  EXPECT_EQ(remove_save_leftovers(dir.path()), ours.size());
  for (const auto& n : ours) EXPECT_FALSE(fs::exists(dir.file(n))) << n;
  for (const auto& n : theirs) EXPECT_EQ(file_bytes(dir.file(n)), "keep") << n;
}

TEST(FileEdge, FolderLockKeepsASecondHolderOut) {
  TempDir dir;
  std::string why;
  FolderLock first;
  ASSERT_TRUE(first.acquire(dir.path(), 0, why)) << why;
  FolderLock second;
  EXPECT_FALSE(second.acquire(dir.path(), 200, why));
  EXPECT_EQ(why, FOLDER_BUSY_MSG);
  first.release();
  EXPECT_TRUE(second.acquire(dir.path(), 0, why)) << why;
  // No lock file is left in the folder.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  FolderLock missing;
  EXPECT_FALSE(missing.acquire(dir.path() / "nope", 0, why));
  EXPECT_NE(why.find("无法打开目录"), std::string::npos);
}

}  // namespace
}  // namespace lzk
