// The guarantees every writer gets from the file edge: one writer of a
// document at a time, no write when nothing changes, a mode for secrets, no
// document its reader would refuse, readers that never wait on a FIFO.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/doc_lock.h"
#include "base/json_store.h"
#include "base/line_editor.h"
#include "base/text_io.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::write_bytes;

// A file renamed over a path brings its own inode number, so an equal number before and after a
// save shows that the file was not replaced.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// The program's base folder for the test: lock files go there.
struct Home {
  // Declared as a member so that it exists before the constructor body reads its path and is
  // destroyed only after the destructor body has unset LANZHOU_HOME. The variable is process-wide,
  // so threads a test starts see the same folder and must be joined before Home goes.
  TempDir dir;
  Home() { ::setenv("LANZHOU_HOME", dir.path().c_str(), 1); }
  ~Home() { ::unsetenv("LANZHOU_HOME"); }
};

TEST(DocumentLock, AnotherHolderMakesTheWriterWaitThenFail) {
  Home home;
  const fs::path doc = home.dir.path() / "versions.json";
  const fs::path lock = lock_file_for(doc);
  EXPECT_EQ(lock.parent_path(), home.dir.path() / "locks");
  // Another program's hold: a lock of its own open file.
  fs::create_directories(lock.parent_path());
  // flock ties a lock to the open file description, so this separate open conflicts with acquire
  // although both are in one process.
  int other = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  DocumentLock mine;
  std::string why;
  EXPECT_FALSE(mine.acquire(doc, why, 100));
  EXPECT_EQ(why, FILE_BUSY_MSG);
  // A save of the document is refused with that message and writes nothing.
  JsonWrite w = write_json(doc, Json::object());
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.message.find(FILE_BUSY_MSG), std::string::npos);
  EXPECT_FALSE(fs::exists(doc));
  ::close(other);
  // Closing the only descriptor dropped the flock. The object whose acquire failed can be used
  // again.
  EXPECT_TRUE(mine.acquire(doc, why, 100)) << why;
}

TEST(DocumentLock, LocksBelongToOneDocumentAndNestWithinAThread) {
  Home home;
  const fs::path a = home.dir.path() / "a.json", b = home.dir.path() / "sub/a.json";
  // Both documents are called a.json, so the lock's name has to depend on more than the file name.
  EXPECT_NE(lock_file_for(a), lock_file_for(b));
  DocumentLock outer, inner, other_doc;
  std::string why;
  ASSERT_TRUE(outer.acquire(a, why, 100));
  EXPECT_TRUE(inner.acquire(a, why, 100)) << "the same thread's load-change-save saves under its own lock";
  EXPECT_TRUE(other_doc.acquire(b, why, 100)) << "another document is not held";
  // Another thread of the process waits as another program does.
  std::atomic<bool> got{false};
  std::thread t([&] {
    DocumentLock l;
    std::string w;
    got = l.acquire(a, w, 100);
  });
  t.join();
  EXPECT_FALSE(got);
  // Both nested holds are given back before the second thread tries. The lock on b stays held and
  // must not hinder it.
  inner.release();
  outer.release();
  std::thread t2([&] {
    DocumentLock l;
    std::string w;
    got = l.acquire(a, w, 100);
  });
  t2.join();
  EXPECT_TRUE(got);
}

TEST(DocumentLock, LineEditorHoldsTheFileFromOpenToEnd) {
  Home home;
  const fs::path file = home.dir.path() / "Mir200.ini";
  write_bytes(file.string(), "GamePort=7000\r\n");
  {
    LineEditor ed;
    ASSERT_TRUE(ed.open(file).ok);
    // Starts as true, so false can only come from the failed open in the thread.
    std::atomic<bool> got{true};
    std::thread t([&] {
      LineEditor other;
      got = other.open(file).ok;
    });
    t.join();
    EXPECT_FALSE(got) << "a second editor waits for the first (and gives up after 10 s)";
  }
  // Leaving the block destroyed the first editor, and that alone must free the file.
  LineEditor again;
  EXPECT_TRUE(again.open(file).ok);
}

TEST(NoOpWrites, SameBytesLeaveFileAndBackupAlone) {
  TempDir t;
  const fs::path f = t.path() / "a.txt";
  write_bytes(f.string(), "same\r\n");
  // Differs from the file's bytes so that an unwanted backup would show: the .bak would then read
  // "same".
  write_bytes(f.string() + ".bak", "older\r\n");
  const ino_t before = inode_of(f);
  EXPECT_FALSE(write_file_atomic(f, "same\r\n"));
  EXPECT_EQ(inode_of(f), before);
  BackupOutcome b = replace_with_backup(f, "same\r\n");
  // An unchanged file counts as success: ok stays true and only written tells that nothing was
  // done.
  EXPECT_TRUE(b.ok);
  EXPECT_FALSE(b.written);
  EXPECT_EQ(inode_of(f), before);
  EXPECT_EQ(file_bytes(f.string() + ".bak"), "older\r\n");
  // A real change still writes and backs up.
  b = replace_with_backup(f, "new\r\n");
  EXPECT_TRUE(b.written);
  EXPECT_EQ(file_bytes(f.string()), "new\r\n");
  // The backup holds what the file had just before this save, so "older" is gone.
  EXPECT_EQ(file_bytes(f.string() + ".bak"), "same\r\n");
  EXPECT_TRUE(write_file_atomic(f, "newer\r\n"));
}

TEST(NoOpWrites, JsonSaveOfTheSameDocumentWritesNothing) {
  Home home;
  const fs::path doc = home.dir.path() / "settings.json";
  Json j = {{"a", 1}};
  JsonWrite first = write_json(doc, j, require_object);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.count, 1);
  const ino_t before = inode_of(doc);
  JsonWrite second = write_json(doc, j, require_object);
  EXPECT_TRUE(second.ok);
  // count tells the two successes apart: 1 for a document written, 0 for one already holding these
  // bytes.
  EXPECT_EQ(second.count, 0);
  EXPECT_EQ(inode_of(doc), before);
}

TEST(JsonWrites, ModeForSecretsAndNoDocumentTheReaderRefuses) {
  Home home;
  const fs::path doc = home.dir.path() / "accounts.json";
  JsonWriteOptions secret;
  secret.mode = 0600;
  ASSERT_TRUE(write_json(doc, Json::object(), require_object, secret).ok);
  struct stat st {};
  ASSERT_EQ(::stat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::chmod(doc.c_str(), 0644);
  // Comparing bytes alone would skip this save and leave the secrets readable to others.
  ASSERT_TRUE(write_json(doc, Json::object(), require_object, secret).ok);
  ASSERT_EQ(::stat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the same bytes with a wrong mode are written again";

  JsonWriteOptions small;
  small.limit = 1024;
  Json big = Json::array();
  // Each entry takes 9 to 11 bytes with its quotes, 6 of them for the two Chinese characters. The
  // 200 entries come to 2090 bytes, well over the limit of 1024 even before separators.
  for (int i = 0; i < 200; ++i) big.push_back("名称" + std::to_string(i));
  JsonWrite w = write_json(doc, big, {}, small);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.message.find("内容过大"), std::string::npos) << w.message;
  // The refused save must leave the "{}" of the save before it.
  EXPECT_EQ(file_bytes(doc.string()), "{}");
}

TEST(JsonWrites, UpdateRunsUnderTheLockAndSkipsUnchanged) {
  Home home;
  const fs::path doc = home.dir.path() / "zones.json";
  auto add = [&](int n) {
    // The callback changes the loaded document in place and returns whether to save it. On the
    // first call there is no file, so it has to start the array itself.
    return update_json(doc, require_array, [&](JsonRead& r) {
      if (r.state != JsonState::Read) r.data = Json::array();
      r.data.push_back(n);
      return true;
    });
  };
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(add(i).ok);
  });
  std::thread b([&] {
    for (int i = 100; i < 120; ++i) EXPECT_TRUE(add(i).ok);
  });
  a.join();
  b.join();
  // 20 numbers from each thread. If the lock did not span load, change and save, both could load
  // the same array and one append would be lost, leaving fewer than 40.
  EXPECT_EQ(read_json(doc, require_array).data.size(), 40u);
  JsonWrite none = update_json(doc, require_array, [](JsonRead&) { return false; });
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.count, 0);
}

TEST(Readers, FifoAndDevicesAreRefusedWithoutWaiting) {
  TempDir t;
  const fs::path fifo = t.path() / "list.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero has no end, so
  // a reader that did not check the file type would hang here instead of failing.
  for (const fs::path& p : {fifo, fs::path("/dev/zero")}) {
    try {
      (void)read_bytes(p);
      ADD_FAILURE() << p << " was read";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("不是普通文件"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace lzk
