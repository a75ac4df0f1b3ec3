// Starting, watching and ending other processes: the self-update starts its
// launcher and the new version's self-check through these.
#pragma once

#include <string>
#include <vector>

namespace lzk {

// This process's id.
int current_pid();

// Whether a process with this id still exists (a zombie child counts as gone).
bool process_alive(int pid);

// Waits until the process is gone, polling; false when it still runs after
// `timeout_ms`.
bool wait_process_gone(int pid, int timeout_ms);

// Starts `program` with `args` in a session of its own, not waited for: it
// outlives this process. Its output goes to `log_path` (appended; /dev/null
// when empty). Returns the process id, or -1 with a Chinese reason in `why`.
int spawn_detached(const std::string& program, const std::vector<std::string>& args, const std::string& log_path,
                   std::string& why);

// Runs `program` with `args` and waits at most `timeout_ms` for it; a program
// still running then is killed. Keeps at most `output_limit` bytes of what
// it printed (standard output and errors together).
struct RunOutcome {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;  // -1 when it did not exit normally
  std::string output;
  std::string why;  // Chinese, when it could not be started
};
RunOutcome run_program(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
                       size_t output_limit = 65536);

// Replaces this process with `program` (argv[0] is the program's path).
// Returns only when that failed, with the reason.
std::string exec_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace lzk
