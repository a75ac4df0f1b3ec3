/*
 * Runs the two console commands: one edits the account store from its command words, the other
 * serves the web edition until a stop signal arrives. Both open the store at its default file,
 * write failures to `err`, and return 0 for success, 1 for a failed operation and 2 for bad
 * arguments. run_web proves that an account exists, blocks the stop signals, starts the server,
 * and then sleeps in sigwait; once woken it stops the server and then the server-list refreshes.
 */
#include "web/web_console.h"

#include <algorithm>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "base/app_dir.h"
#include "web/web_accounts.h"
#include "web/web_api.h"
#include "web/web_server.h"
#include "web/web_servers.h"

extern char** environ;

namespace lzk {

namespace {

const char* const ACCOUNTS_HELP =
    "用法：\n"
    "  lanzhoukit accounts add 名称 [--admin]   添加网页版账号（--admin：管理员，可修改界面文字）\n"
    "  lanzhoukit accounts passwd 名称          修改密码\n"
    "  lanzhoukit accounts remove 名称          删除账号\n"
    "  lanzhoukit accounts list                 列出账号与角色\n"
    "密码从终端读取（不回显）；标准输入不是终端时读取其第一行。\n"
    "账号保存在程序目录（或 LANZHOU_HOME）的 accounts.json，只存密码的 Argon2id 散列。\n";

// The default browser, started without a shell; a failure is ignored.
void open_browser(const std::string& url) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The opener's own output goes to /dev/null so it cannot mix with the banner on this console.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", &fa, nullptr, argv, environ) == 0) {
    // Reaped by nobody: the opener ends on its own; ignore SIGCHLD so it leaves no zombie.
    ::signal(SIGCHLD, SIG_IGN);
  }
  posix_spawn_file_actions_destroy(&fa);
}

// One password line: from the terminal without echo, else from `in`.
bool read_password(const std::string& prompt, std::istream& in, std::ostream& err, std::string& out) {
  // The stream's address is compared, so only the real std::cin on a terminal gets a prompt and
  // echo handling; a pipe or another stream is read silently.
  const bool tty = &in == &std::cin && ::isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    err << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &old);
    // `old` stays untouched for the restore below; only ECHO is cleared in the copy, so line
    // editing such as backspace keeps working.
    termios quiet = old;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  // A last line without a newline still counts as read, and so does an empty line; only input that
  // ends before any character gives false.
  bool got = static_cast<bool>(std::getline(in, out));
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter key was not echoed either, so without this the next message would land on the
    // prompt's line.
    err << "\n";
  }
  // getline removes only the "\n", so "abc\r\n" from a piped file would otherwise give a password
  // ending in "\r".
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return got;
}

bool new_password(std::istream& in, std::ostream& err, std::string& pw) {
  if (!read_password("密码：", in, err, pw)) {
    err << "错误：没有读到密码\n";
    return false;
  }
  // Typing blind calls for a second entry; piped input supplies a single line, and a second read
  // would fail on it.
  if (&in == &std::cin && ::isatty(STDIN_FILENO)) {
    std::string again;
    if (!read_password("再次输入密码：", in, err, again) || again != pw) {
      err << "错误：两次输入的密码不一致\n";
      return false;
    }
  }
  return true;
}

// Turns a store result into the exit status, with its message on the matching stream.
int finish(const Result& r, std::ostream& out, std::ostream& err) {
  if (r.ok) {
    out << r.message << "\n";
    return 0;
  }
  err << "错误：" << r.message << "\n";
  return 1;
}

}  // namespace

int run_accounts(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // No words at all is a usage error (help on `err`, status 2); asking for help is a success (help
  // on `out`, status 0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << ACCOUNTS_HELP;
    return args.empty() ? 2 : 0;
  }
  AccountStore store(AccountStore::default_file());
  const std::string& verb = args[0];
  if (verb == "list" && args.size() == 1) {
    AccountList l = store.list();
    if (!l.ok) {
      err << "错误：" << l.msg << "\n";
      return 1;
    }
    if (l.accounts.empty()) out << "还没有账号（lanzhoukit accounts add 名称 --admin）\n";
    // Every role other than "admin" is shown as operator.
    for (const auto& a : l.accounts) out << a.name << "\t" << (a.role == "admin" ? "管理员" : "操作员") << "\n";
    return 0;
  }
  // A third word is accepted only if it is "--admin", so the size test passed to add() below is
  // enough to tell the role.
  if (verb == "add" && (args.size() == 2 || (args.size() == 3 && args[2] == "--admin"))) {
    // Checked before the prompt, so nobody types a password twice for a name that is then refused.
    if (std::string why = AccountStore::name_problem(args[1]); !why.empty()) {
      err << "错误：" << why << "\n";
      return 1;
    }
    std::string pw;
    if (!new_password(in, err, pw)) return 1;
    return finish(store.add(args[1], pw, args.size() == 3), out, err);
  }
  if (verb == "passwd" && args.size() == 2) {
    std::string pw;
    if (!new_password(in, err, pw)) return 1;
    return finish(store.passwd(args[1], pw), out, err);
  }
  if (verb == "remove" && args.size() == 2) {
    // Removing a name that is not there leaves nothing to do: say so.
    AccountList l = store.list();
    // Only a list that was read can prove the name absent; otherwise remove() runs and its own
    // result is reported.
    if (l.ok && std::none_of(l.accounts.begin(), l.accounts.end(), [&](const Account& a) { return a.name == args[1]; })) {
      out << "账号不存在，未改动：" << args[1] << "\n";
      return 0;
    }
    return finish(store.remove(args[1]), out, err);
  }
  // Also reached by a known verb with the wrong number of words, such as "list x".
  err << "错误：未知的 accounts 命令或参数\n" << ACCOUNTS_HELP;
  return 2;
}

int run_web(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  WebServerOptions opts;
  bool browser = true;
  // Unknown words are passed over, because `args` holds all the program's arguments.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-browser") browser = false;
    if (args[i] == "--port") {
      // Stays 0 for a missing value, for text and for a number too large for int, so the one range
      // check below refuses them all.
      int p = 0;
      if (i + 1 < args.size()) {
        try {
          size_t used = 0;
          p = std::stoi(args[i + 1], &used);
          // stoi stops at the first non-digit: "80x" gives 80 with `used` 2 against a size of 3,
          // and is refused.
          if (used != args[i + 1].size()) p = 0;
        } catch (const std::exception&) {
          p = 0;
        }
      }
      if (p < 1 || p > 65535) {
        err << "网页版启动失败：--port 需要 1–65535 之间的端口号\n";
        return 2;
      }
      opts.port = p;
      // Steps over the port number, which has been consumed.
      ++i;
    }
  }
  auto accounts = std::make_shared<AccountStore>(AccountStore::default_file());
  AccountList l = accounts->list();
  if (!l.ok) {
    err << "网页版启动失败：" << l.msg << "\n";
    return 1;
  }
  if (l.accounts.empty()) {
    err << "网页版启动失败：尚未创建账号，请先运行 lanzhoukit accounts add 名称 --admin\n";
    return 1;
  }
  // Ctrl+C and SIGTERM are taken by sigwait below; every thread started
  // from here on inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // A thread with these unblocked could take the signal's default action and end the process
  // before server.stop() runs.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto api = std::make_shared<WebApi>(base_dir(), accounts);
  WebServer server(api);
  WebStart s = server.start(opts);
  if (!s.ok) {
    err << "网页版启动失败：" << s.error << "\n";
    return 1;
  }
  const std::string bar(52, '=');
  out << bar << "\n"
      << "  岚舟百宝箱 网页版已启动\n"
      << "  请在浏览器打开：" << s.address << "\n"
      << "  按 Ctrl+C 停止网页版\n"
      << bar << std::endl;
  if (browser) open_browser(s.address);
  int sig = 0;
  // A signal that came during startup is still pending and ends this wait at once; a nonzero
  // return is an error, so it waits again.
  while (sigwait(&stop_signals, &sig) != 0) {
  }
  out << "\n网页版已停止" << std::endl;
  server.stop();
  stop_server_list_refreshes();
  return 0;
}

}  // namespace lzk
