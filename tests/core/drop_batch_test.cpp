// The one write path of drop files: policies, refusals, folder locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/text_io.h"
#include "core/bulk_scale.h"
#include "core/drop_batch.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

// Runs drop batches over temporary folders and checks both the outcome record and the bytes left
// on disk. The tests share the sample texts below and a callback that halves the odds, so a
// written file is recognised by its changed bytes. The policy decides whether an unsuitable file
// is skipped or stops the whole batch, and whether backups are made. The last two tests cover the
// folder lock, first held by someone else and then contested by two runs.
const std::string kA = "1/10 屠龙\r\n1/2 金币 100\r\n";
const std::string kB = "1/20 裁决之杖\r\n";
// The explicit length 10 keeps the two NUL bytes: 6 characters, CR LF, then 2 NULs. Built from the
// literal alone, the string would end at the first NUL and pass as text.
const std::string kNul = std::string("1/10 x\r\n\0\0", 10);

BatchCounts halve(DropFile& f) { return {scale_file(f, 0.5), 0}; }

TEST(DropBatch, PoliciesOnAFolderWithAFileThatIsNotText) {
  struct Case {
    const char* name;
    bool refuse, backup;
    bool a_written, b_written, refused;
  };
  const Case cases[] = {
      {"skip and name, with backups", false, true, true, true, false},
      {"skip and name, no backups", false, false, true, true, false},
      {"checked first: refuses before writing", true, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_bytes(dir.file("a.txt"), kA);
    write_bytes(dir.file("b.txt"), kB);
    write_bytes(dir.file("c_nul.txt"), kNul);
    BatchPolicy policy;
    policy.save = true;
    policy.backup = c.backup;
    policy.refuse_unsafe = c.refuse;
    // The unsuitable file comes last, so a batch that wrote as it went would already have changed
    // a.txt and b.txt before meeting it. That is what the refusing case rules out.
    BatchOutcome r = run_drop_batch({dir.file("a.txt"), dir.file("b.txt"), dir.file("c_nul.txt")}, policy, halve);
    EXPECT_EQ(r.refused, c.refused);
    ASSERT_EQ(r.binary.size(), 1u);
    EXPECT_EQ(r.binary[0], dir.file("c_nul.txt"));
    EXPECT_EQ(file_bytes(dir.file("c_nul.txt")), kNul);
    EXPECT_EQ(file_bytes(dir.file("a.txt")) != kA, c.a_written);
    EXPECT_EQ(file_bytes(dir.file("b.txt")) != kB, c.b_written);
    // The two flags add up as 0 or 1: both files written gives 2, a refused batch gives 0.
    EXPECT_EQ(r.written, static_cast<int64_t>(c.a_written) + c.b_written);
    const bool baks = c.backup && c.a_written;
    EXPECT_EQ(names_in(dir.path()).count("a.txt.bak"), baks ? 1u : 0u);
    EXPECT_EQ(names_in(dir.path()).count("c_nul.txt.bak"), 0u);
    if (baks) {
      EXPECT_EQ(file_bytes(dir.file("a.txt.bak")), kA);
    }
    if (c.a_written) {
      // Halving doubles the denominators, 10 to 20 and 2 to 4; the count 100 stays.
      EXPECT_EQ(file_bytes(dir.file("a.txt")), "1/20 屠龙\r\n1/4 金币 100\r\n");
    }
  }
}

TEST(DropBatch, CheckedFirstRefusesAFileThatCannotBeRead) {
  TempDir dir;
  write_bytes(dir.file("a.txt"), kA);
  BatchPolicy policy;
  policy.save = true;
  policy.refuse_unsafe = true;
  // The missing file is listed second, so an untouched a.txt shows that reading is checked for the
  // whole list before the first write.
  BatchOutcome r = run_drop_batch({dir.file("a.txt"), dir.file("gone.txt")}, policy, halve);
  EXPECT_TRUE(r.refused);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].path, dir.file("gone.txt"));
  EXPECT_EQ(file_bytes(dir.file("a.txt")), kA);
  EXPECT_EQ(r.written, 0);
}

TEST(DropBatch, WithoutSaveNothingIsWrittenAndTheCountsAreThere) {
  TempDir dir;
  write_bytes(dir.file("a.txt"), kA);
  write_bytes(dir.file("b.txt"), kB);
  BatchOutcome r = run_drop_batch({dir.file("a.txt"), dir.file("b.txt")}, BatchPolicy{}, halve);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].path, dir.file("a.txt"));
  EXPECT_EQ(r.files[0].counts.changed, 2);
  EXPECT_EQ(r.files[1].drops, 1);
  EXPECT_EQ(r.written, 0);
  EXPECT_EQ(file_bytes(dir.file("a.txt")), kA);
  // Still two names: the run left no backup or other extra file behind.
  EXPECT_EQ(names_in(dir.path()).size(), 2u);
}

TEST(DropBatch, AFolderHeldByAnotherSaverIsRefusedUntouched) {
  TempDir dir;
  write_bytes(dir.file("a.txt"), kA);
  FolderLock other;
  std::string why;
  // The lock stays held for the rest of the test, so both policies below meet a busy folder.
  ASSERT_TRUE(other.acquire(dir.path(), 1000, why)) << why;
  for (bool refuse : {false, true}) {
    BatchPolicy policy;
    policy.save = true;
    policy.refuse_unsafe = refuse;
    // A short wait keeps the test quick, since the lock will not come free.
    policy.lock_wait_ms = 100;
    BatchOutcome r = run_drop_batch({dir.file("a.txt")}, policy, halve);
    EXPECT_EQ(r.lock_error, FOLDER_BUSY_MSG);
    EXPECT_EQ(r.lock_dir, dir.path().string());
    EXPECT_FALSE(r.started());
    EXPECT_EQ(file_bytes(dir.file("a.txt")), kA);
  }
}

// Two saving runs over one folder, each slow enough to overlap if nothing kept
// them apart: every file of one run is changed before any file of the other.
TEST(DropBatch, TwoSavingRunsOnOneFolderNeverInterleave) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 24; ++i) {
    paths.push_back(dir.file("m" + std::to_string(i) + ".txt"));
    write_bytes(paths.back(), kA);
  }
  std::mutex mu;
  std::vector<int> order;
  auto run = [&](int who, bool refuse) {
    BatchPolicy policy;
    policy.save = true;
    policy.refuse_unsafe = refuse;
    // The run that comes second must outwait the other's 24 files with their 3 ms pauses; too
    // short a wait would end in a lock error instead of 24 written files.
    policy.lock_wait_ms = 20000;
    return run_drop_batch(paths, policy, [&](DropFile& f) {
      {
        // Both runs append to the same vector from different threads, so each push needs the
        // mutex. The pause stays outside it, or the mutex itself would hold the runs apart.
        std::lock_guard<std::mutex> lock(mu);
        order.push_back(who);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      return halve(f);
    });
  };
  BatchOutcome r1, r2;
  std::thread t1([&] { r1 = run(1, false); });
  std::thread t2([&] { r2 = run(2, true); });
  t1.join();
  t2.join();
  EXPECT_EQ(r1.written, 24);
  EXPECT_EQ(r2.written, 24);
  ASSERT_EQ(order.size(), 48u);
  int switches = 0;
  // Counts the places where neighbouring entries come from different runs. Either run may go
  // first: 24 ones then 24 twos gives 1 switch, while 1, 2, 1 already gives 2.
  for (size_t i = 1; i < order.size(); ++i) switches += order[i] != order[i - 1];
  EXPECT_EQ(switches, 1) << "the two runs changed files in turn";
  // Halved twice, each file once per run.
  for (const auto& p : paths) EXPECT_EQ(file_bytes(p), "1/40 屠龙\r\n1/8 金币 100\r\n") << p;
}

}  // namespace
}  // namespace lzk
