// A real FTP server (pyftpdlib) on 127.0.0.1 for the length of a test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Runs the script as a child process with its stdout on a pipe. The constructor returns only once
// the child has printed "PORT n", so a constructed object already knows its port; the destructor
// terminates and reaps the child.
extern char** environ;

namespace lzk::test {

class FtpServer {
 public:
  // `home` is served as the root; extra flags go to ftp_server.py.
  explicit FtpServer(const std::filesystem::path& home, std::vector<std::string> flags = {}) {
    std::filesystem::create_directories(home);
    std::vector<std::string> args = {"/usr/bin/python3", LZK_FTP_SCRIPT, "--home", home.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the FTP server");
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    char line[128] = {};
    // As the parent's write end is closed by now, a child that exits silently gives end of file
    // here, not a hang.
    if (!out || !std::fgets(line, sizeof line, out) || std::sscanf(line, "PORT %d", &port_) != 1) {
      if (out) std::fclose(out);
      // A constructor that throws gets no destructor call, so the child is reaped here.
      stop();
      throw std::runtime_error("the FTP server did not start (python3-pyftpdlib installed?)");
    }
    // Held open while the child lives: without a reader, its later writes to stdout would fail.
    out_ = out;
  }
  ~FtpServer() {
    stop();
    if (out_) std::fclose(out_);
  }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int port() const { return port_; }

 private:
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  int port_ = 0;
  FILE* out_ = nullptr;
};

}  // namespace lzk::test
