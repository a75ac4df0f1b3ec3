// Debian's vsftpd on 127.0.0.1 for the length of a test: a second real FTP
// server beside pyftpdlib, with rename, MKD and listing rules of its own.
//
// It runs as an ordinary process with a configuration file of its own, as the
// user who starts it (root in CI, anyone else on a developer's machine):
// anonymous logins that may write. Such a vsftpd does not change its root, so
// remote paths are the real paths of the served folder: path() gives them.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "servers/ftp_client.h"
#include "support/temp_dir.h"

extern char** environ;

namespace lzk::test {

class Vsftpd {
 public:
  static constexpr const char* BINARY = "/usr/sbin/vsftpd";
  // Empty when vsftpd can be started here; otherwise why not (for GTEST_SKIP).
  static std::string missing() {
    return ::access(BINARY, X_OK) == 0 ? std::string()
                                       : std::string(BINARY) + " is not installed (scripts/setup.sh installs vsftpd)";
  }

  // Serves `root` (made when missing).
  explicit Vsftpd(const std::filesystem::path& root) : root_(std::filesystem::absolute(root)) {
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(conf_.path() / "empty");
    std::string why;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (start(why)) return;
    }
    throw std::runtime_error("vsftpd did not start: " + why);
  }
  ~Vsftpd() { stop(); }
  Vsftpd(const Vsftpd&) = delete;
  Vsftpd& operator=(const Vsftpd&) = delete;

  int port() const { return port_; }
  // The remote path of `rel` ("/store" → "<root>/store").
  std::string path(const std::string& rel = "") const { return root_.string() + rel; }
  FtpEndpoint endpoint() const {
    FtpEndpoint ep;
    ep.host = "127.0.0.1";
    ep.port = port_;
    ep.user = "anonymous";
    ep.pass = "lzk@example.com";
    return ep;
  }

 private:
  static int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }

  // The greeting arrives on the port: it listens.
  bool greets() const {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    bool ok = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd p{s, POLLIN, 0};
      char buf[4] = {};
      ok = ::poll(&p, 1, 2000) == 1 && ::read(s, buf, 3) == 3 && std::string(buf) == "220";
    }
    ::close(s);
    return ok;
  }

  bool start(std::string& why) {
    port_ = free_port();
    const std::filesystem::path conf = conf_.path() / "vsftpd.conf";
    const std::filesystem::path log = conf_.path() / "vsftpd.err";
    {
      std::ofstream f(conf);
      f << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_
        << "\nbackground=NO\n"
           // Runs as whoever starts it; without root there is no other way.
           "run_as_launching_user=YES\n"
           "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=NO\n"
           "anon_root="
        << root_.string()
        << "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
           "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
           "seccomp_sandbox=NO\nsecure_chroot_dir="
        << (conf_.path() / "empty").string()
        << "\npasv_enable=YES\npasv_address=127.0.0.1\nconnect_from_port_20=NO\n"
           "xferlog_enable=NO\ndirmessage_enable=NO\nutf8_filesystem=YES\n"
           "max_clients=0\nmax_per_ip=0\n";
    }
    std::vector<std::string> args = {BINARY, conf.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: the sessions it forks end with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = posix_spawn(&pid_, BINARY, &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      pid_ = -1;
      why = "cannot run " + std::string(BINARY);
      return false;
    }
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        std::ifstream in(log);
        why.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return false;  // the port was taken meanwhile, or the configuration is refused
      }
      if (greets()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "no greeting within 5 s";
    stop();
    return false;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
  }

  std::filesystem::path root_;
  TempDir conf_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace lzk::test
