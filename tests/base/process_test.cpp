// Other processes (started, waited for, run with a time limit) and the
// libraries a program file says it needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/elf_info.h"
#include "base/process.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

using test::TempDir;

TEST(RunProgram, KeepsOutputAndExitCode) {
  struct Case {
    const char* script;
    // A process ended by a signal has no exit code and gives -1, as the shell does that kills
    // itself in the last row.
    int code;
    // Standard output and standard error together, in the order they were written.
    const char* output;
  } cases[] = {
      {"echo 岚舟; echo 错误 >&2", 0, "岚舟\n错误\n"},
      {"printf abc; exit 3", 3, "abc"},
      {"kill -9 $$", -1, ""},
  };
  for (const auto& c : cases) {
    RunOutcome r = run_program("/bin/sh", {"-c", c.script}, 10000);
    EXPECT_TRUE(r.started) << c.script;
    EXPECT_FALSE(r.timed_out) << c.script;
    EXPECT_EQ(r.exit_code, c.code) << c.script;
    EXPECT_EQ(r.output, c.output) << c.script;
  }
  // The last argument caps the kept output: four of the ten bytes remain.
  RunOutcome limited = run_program("/bin/sh", {"-c", "printf 0123456789"}, 10000, 4);
  EXPECT_EQ(limited.output, "0123");
}

TEST(RunProgram, EndsAProgramThatRunsTooLong) {
  TempDir t;
  // exec makes sleep take over the shell's process id, so the id in the file is that of the
  // program still running when the 300 ms are up. Output from before the limit is kept.
  RunOutcome r = run_program("/bin/sh", {"-c", "echo $$ > " + t.file("pid") + "; echo begun; exec sleep 30"}, 300);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.output, "begun\n");
  // It was ended, not left running.
  EXPECT_FALSE(process_alive(std::stoi(test::file_bytes(t.file("pid")))));
}

TEST(RunProgram, SaysWhyAMissingProgramDidNotRun) {
  RunOutcome r = run_program("/no/such/program", {}, 1000);
  // The child reports exec's failure by its exit code 127.
  EXPECT_EQ(r.exit_code, 127);
  std::string why;
  // Unlike run_program, this reports a failed exec to the caller, with -1 and a reason.
  EXPECT_EQ(spawn_detached("/no/such/program", {}, "", why), -1);
  EXPECT_NE(why.find("无法启动 /no/such/program"), std::string::npos) << why;
}

TEST(SpawnDetached, RunsOnItsOwnAndIsSeenToEnd) {
  TempDir t;
  std::string why;
  // The short sleep keeps the process alive long enough for the check that it is running.
  int pid = spawn_detached("/bin/sh", {"-c", "echo $$; sleep 0.3"}, t.file("log"), why);
  ASSERT_GT(pid, 0) << why;
  EXPECT_NE(pid, current_pid());
  EXPECT_TRUE(process_alive(pid));
  EXPECT_TRUE(wait_process_gone(pid, 10000));
  EXPECT_FALSE(process_alive(pid));
  // Its output went to the log, and it was the process whose id was returned.
  EXPECT_EQ(test::file_bytes(t.file("log")), std::to_string(pid) + "\n");
  // This process does not end while it waits, so the wait has to give up after 50 ms and return
  // false.
  EXPECT_FALSE(wait_process_gone(current_pid(), 50));
}

TEST(ElfInfo, NamesTheLibrariesAProgramNeeds) {
  std::vector<std::string> needed;
  std::string why;
  // /proc/self/exe is this test program itself, so its own libraries are the known answer.
  ASSERT_TRUE(elf_needed_libraries("/proc/self/exe", needed, why)) << why;
  bool logic = false, libc = false;
  for (const auto& n : needed) {
    // Matches only the start of the name, leaving the version after ".so." open.
    logic = logic || n.rfind("liblzk_logic.so.", 0) == 0;
    libc = libc || n == "libc.so.6";
  }
  EXPECT_TRUE(logic);
  EXPECT_TRUE(libc);

  TempDir t;
  test::write_bytes(t.file("text.so"), "not a program");
  // 80 bytes keep a valid beginning but cut off the tables the header points to.
  std::string head = test::file_bytes("/proc/self/exe").substr(0, 80);
  test::write_bytes(t.file("cut.so"), head);
  for (const char* bad : {"text.so", "cut.so", "missing.so"}) {
    // Cleared each time, or the reason from the previous file would satisfy the check.
    why.clear();
    EXPECT_FALSE(elf_needed_libraries(t.file(bad), needed, why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
}  // namespace lzk
