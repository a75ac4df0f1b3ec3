#include "base/batch_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::TempDir;
using test::write_bytes;

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + n) % 26);
  return s;
}

// What read_file_at gives for a name: the bytes, or the error text.
std::pair<std::string, std::string> plain(int dfd, const char* name, std::uintmax_t limit) {
  ReadBuffer buf;
  try {
    return {std::string(read_file_at(dfd, name, buf, limit)), ""};
  } catch (const FileError& e) {
    return {"", e.what()};
  }
}

TEST(BatchReader, SameBytesAndErrorsAsReadingEachFile) {
  TempDir dir;
  std::vector<std::string> names;
  // Sizes around a slot: the ones that do not fit are read the plain way.
  for (size_t n : {size_t{0}, size_t{1}, size_t{4095}, BatchReader::kSlotBytes - 1, BatchReader::kSlotBytes,
                   BatchReader::kSlotBytes + 1, size_t{200000}, size_t{17}}) {
    names.push_back("f" + std::to_string(n) + ".txt");
    write_bytes(dir.file(names.back()), pattern(n));
  }
  ASSERT_EQ(::symlink("f17.txt", dir.file("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("gone.txt", dir.file("dangling.txt").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("sub.txt").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0644), 0);
  for (const char* n : {"link.txt", "dangling.txt", "sub.txt", "pipe.txt", "none.txt"}) names.push_back(n);
  // More names than a batch: two batches, the second reusing the slots.
  for (int i = 0; i < 7; ++i) {
    names.push_back("g" + std::to_string(i) + ".txt");
    write_bytes(dir.file(names.back()), pattern(100 + i));
  }
  ASSERT_GT(names.size(), BatchReader::kBatch);

  const int dfd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dfd, 0);
  for (std::uintmax_t limit : {MAX_TEXT_FILE, std::uintmax_t{100000}}) {
    for (bool batched : {true, false}) {
      BatchReader reader(dfd, limit, batched);
      if (!batched) {
        EXPECT_FALSE(reader.batched());
      }
      for (int round = 0; round < 2; ++round) {  // the same files again through used slots
        for (size_t first = 0; first < names.size(); first += BatchReader::kBatch) {
          const size_t count = std::min(BatchReader::kBatch, names.size() - first);
          BatchReader::File files[BatchReader::kBatch];
          for (size_t k = 0; k < count; ++k) files[k].name = names[first + k].c_str();
          reader.read(files, count);
          for (size_t k = 0; k < count; ++k) {
            const auto [bytes, error] = plain(dfd, files[k].name, limit);
            const std::string what = names[first + k] + (batched ? " batched" : " plain") + " limit " +
                                     std::to_string(limit);
            EXPECT_EQ(files[k].error.value_or(""), error) << what;
            EXPECT_EQ(files[k].bytes, bytes) << what;
          }
        }
      }
    }
  }
  // Names relative to the working folder work too.
  BatchReader reader(AT_FDCWD);
  const std::string full = dir.file("f17.txt");
  BatchReader::File f;
  f.name = full.c_str();
  reader.read(&f, 1);
  EXPECT_FALSE(f.error);
  EXPECT_EQ(f.bytes, pattern(17));
  ::close(dfd);
}

// LZK_IO_URING=0 turns the batched path off at run time; anything else leaves
// it as the system allows.
TEST(BatchReader, EnvironmentSwitchTurnsTheBatchedPathOff) {
  const bool available = BatchReader(AT_FDCWD).batched();
  struct Case {
    const char* value;
    bool batched;
  };
  for (const Case& c : {Case{"0", false}, Case{"1", available}, Case{"", available}, Case{nullptr, available}}) {
    if (c.value) {
      ::setenv("LZK_IO_URING", c.value, 1);
    } else {
      ::unsetenv("LZK_IO_URING");
    }
    EXPECT_EQ(BatchReader(AT_FDCWD).batched(), c.batched) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("LZK_IO_URING");
}

}  // namespace
}  // namespace lzk
