/*
 * Starts, probes, waits for and replaces processes with direct POSIX calls. Each launch builds its
 * argument array first and ends in execv, with or without a fork before it. The two forking
 * launchers use a pipe differently: the detached one carries ids and errno values back, the
 * supervised one carries the program's output. Deadlines are absolute times on one monotonic
 * clock, checked between short sleeps or polls.
 */
#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/text_io.h"

namespace lzk {
namespace {

// The pointers borrow from `program` and `args`, so both must outlive the vector. The closing null
// is what execv stops at.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int current_pid() { return static_cast<int>(::getpid()); }

bool process_alive(int pid) {
  // Zero and negative ids address groups or any child in waitpid and kill, so they must not get
  // that far.
  if (pid <= 0) return false;
  // Our own finished children are reaped here, so they do not linger as zombies.
  int status = 0;
  // Reaping consumes the exit status, so a later waitpid for this id cannot fetch it. For a
  // process that is not our child the call fails and the checks below decide.
  if (::waitpid(pid, &status, WNOHANG) == pid) return false;
  // Other errors, such as EPERM, still mean that the process exists.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A zombie of another parent has ended all the same.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buf[512];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return true;
  buf[n] = 0;
  // The name in parentheses may itself hold ')' or spaces, so the last one counts: in "12 (a) b) Z
  // 1" the state is the Z.
  const char* close_paren = std::strrchr(buf, ')');
  return !(close_paren && close_paren[1] == ' ' && close_paren[2] == 'Z');
}

bool wait_process_gone(int pid, int timeout_ms) {
  const long long end = now_ms() + timeout_ms;
  while (process_alive(pid)) {
    // The process is checked before the clock, so a timeout of 0 still gets one real check.
    if (now_ms() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int spawn_detached(const std::string& program, const std::vector<std::string>& args, const std::string& log_path,
                   std::string& why) {
  std::vector<char*> argv = argv_of(program, args);
  const std::string log = log_path.empty() ? "/dev/null" : log_path;
  // The child forks once more and exits, so the program is nobody's child
  // here and is not killed or reaped with us.
  int ready[2];
  // Close-on-exec makes a successful exec close the grandchild's write end; the parent then reads
  // end of file, with no failure report, as success.
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    why = "无法启动 " + program + "：" + describe_errno(errno);
    return -1;
  }
  pid_t child = ::fork();
  if (child < 0) {
    why = "无法启动 " + program + "：" + describe_errno(errno);
    ::close(ready[0]);
    ::close(ready[1]);
    return -1;
  }
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      int report[2] = {static_cast<int>(grandchild), 0};
      if (grandchild < 0) report[1] = errno;
      (void)!::write(ready[1], report, sizeof report);
      ::_exit(0);
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execv(program.c_str(), argv.data());
    int report[2] = {-1, errno};
    (void)!::write(ready[1], report, sizeof report);
    ::_exit(127);
  }
  ::close(ready[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Reports until the pipe closes: the grandchild's id from the child, and
  // {-1, errno} from the grandchild only when its exec failed.
  int pid = -1, err = 0;
  int report[2];
  while (::read(ready[0], report, sizeof report) == sizeof report) {
    // The two reports can arrive in either order. If {-1, 2} comes first, err is 2 and a later
    // {4711, 0} is ignored; if it comes second, it resets pid to -1.
    if (report[0] > 0 && err == 0) pid = report[0];
    if (report[0] <= 0) {
      err = report[1] ? report[1] : EIO;
      pid = -1;
    }
  }
  ::close(ready[0]);
  if (pid <= 0) {
    why = "无法启动 " + program + "：" + describe_errno(err ? err : EIO);
    return -1;
  }
  return pid;
}

RunOutcome run_program(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
                       size_t output_limit) {
  RunOutcome r;
  std::vector<char*> argv = argv_of(program, args);
  int out[2];
  // dup2 clears close-on-exec on descriptors 1 and 2, so only those copies of the write end
  // survive the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    r.why = "无法启动 " + program + "：" + describe_errno(errno);
    return r;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    r.why = "无法启动 " + program + "：" + describe_errno(errno);
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  r.started = true;
  const long long end = now_ms() + timeout_ms;
  char buf[4096];
  for (;;) {
    long long left = end - now_ms();
    if (left <= 0) {
      r.timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // After a poll timeout the check at the top of the loop sets timed_out.
    if (ready <= 0) continue;
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read and dropped, or the program would block on a full pipe.
    // With 65000 bytes held of 65536, a read of 4096 adds 536.
    size_t room = output_limit > r.output.size() ? output_limit - r.output.size() : 0;
    r.output.append(buf, std::min(room, static_cast<size_t>(n)));
  }
  ::close(out[0]);
  int status = 0;
  if (r.timed_out) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return r;
  }
  // The output ended; the program may still be finishing.
  for (;;) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    // The deadline is the one used for reading; it does not start afresh here.
    if (now_ms() >= end) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An exit with 3 gives 3; death by a signal gives -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A successful execv keeps the process id but runs no destructors or atexit handlers, so buffered
// output must be flushed before the call.
std::string exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv = argv_of(program, args);
  ::execv(program.c_str(), argv.data());
  return "无法启动 " + program + "：" + describe_errno(errno);
}

}  // namespace lzk
