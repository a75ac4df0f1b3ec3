// Runs a shell command line and keeps what it printed and how it ended, for
// tests that run the real program as an operator does.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace lzk::test {

struct Program {
  int code;            // the exit code, -1 when it did not exit normally
  std::string output;  // what the command line printed (redirect 2>&1 to include errors)
};

inline Program run_shell(const std::string& command_line) {
  FILE* p = popen(command_line.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n = 0;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace lzk::test
