// The real `lanzhoukit --web` and `lanzhoukit accounts` processes.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "servers/silent_server.h"
#include "web_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs the built program as child processes and checks what a user meets: exit codes, exact
// console text, the account file and the HTTP answers. spawn forks and joins three pipes to the
// child; finish reads what is left of its output, reaps it and gives the exit code, so each Child
// goes through finish once. A --web child has its banner read line by line and gets SIGINT before
// finish, which otherwise would wait for output that does not end. The account verbs and the
// console meet in the folder passed as LANZHOU_HOME.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its standard output
  FILE* err = nullptr;
};

// Starts the program with LANZHOU_HOME set; `input` goes to its standard input.
Child spawn(const fs::path& home, const std::vector<std::string>& args, const std::string& input = "") {
  // Index 0 of each pair is the read end, 1 the write end. The child uses in[0], out[1] and
  // err[1]; the parent keeps the other three.
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  Child c;
  c.pid = ::fork();
  // The child never leaves this block: execv replaces it, or _exit ends it with 127, which finish
  // then returns. _exit skips the stdio flush, so test output buffered before the fork is not
  // printed twice.
  if (c.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // 0, 1 and 2 are now copies, so the originals can go. If the child kept in[1] open, its own
    // standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    ::setenv("LANZHOU_HOME", home.c_str(), 1);
    // execv wants non-const pointers. They point into args, which outlives the call, and the first
    // entry is the program itself.
    std::vector<char*> argv{const_cast<char*>(LZK_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(LZK_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With no input, the close below gives the child end of file at once instead of a wait for a
  // password.
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);
  // The streams take over the descriptors, so the fclose calls in finish close the pipes too.
  c.out = ::fdopen(out[0], "r");
  c.err = ::fdopen(err[0], "r");
  return c;
}

// Reads until every write end is closed, which for a child here normally means until it exits.
std::string read_all(FILE* f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Blocks until a line arrives. The newline is kept, so expected texts end in \n; end of file gives
// an empty string.
std::string read_line(FILE* f) {
  char buf[4096];
  if (!std::fgets(buf, sizeof buf, f)) return "";
  return buf;
}

// Reads before waitpid, because a child blocked on a full pipe could not exit. Lines already taken
// by read_line are not in the result. A child ended by a signal gives -1, so an expected 0 also
// means that it handled SIGINT itself.
int finish(Child& c, std::string* out = nullptr, std::string* err = nullptr) {
  std::string o = read_all(c.out), e = read_all(c.err);
  std::fclose(c.out);
  std::fclose(c.err);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  if (out) *out = o;
  if (err) *err = e;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The steps share one home folder and build on each other: the accounts added first are listed,
// changed and then used to log in.
TEST(WebProcess, AccountsVerbsAndTheConsoleMode) {
  TempDir home;
  std::string out, err;
  // No account: the console mode refuses to start.
  Child none = spawn(home.path(), {"--web", "--no-browser", "--port", std::to_string(test::free_port())});
  EXPECT_EQ(finish(none, &out, &err), 1);
  EXPECT_EQ(err, "网页版启动失败：尚未创建账号，请先运行 lanzhoukit accounts add 名称 --admin\n");

  Child add = spawn(home.path(), {"accounts", "add", "站长", "--admin"}, "s3cret 密码\n");
  ASSERT_EQ(finish(add, &out, &err), 0) << err;
  EXPECT_EQ(out, "已添加账号：站长（管理员）\n");
  // As a folder name this would lead out of its parent folder. The list below shows that the
  // refusal left no account behind.
  Child bad = spawn(home.path(), {"accounts", "add", "../x"}, "pw\n");
  EXPECT_EQ(finish(bad, &out, &err), 1);
  EXPECT_NE(err.find("账号名称不能用作文件夹名"), std::string::npos);
  Child op = spawn(home.path(), {"accounts", "add", "op2"}, "pw2\n");
  ASSERT_EQ(finish(op), 0);
  Child list = spawn(home.path(), {"accounts", "list"});
  ASSERT_EQ(finish(list, &out), 0);
  EXPECT_EQ(out, "站长\t管理员\nop2\t操作员\n");
  Child pw = spawn(home.path(), {"accounts", "passwd", "op2"}, "pw3\n");
  ASSERT_EQ(finish(pw, &out), 0);
  // Removing an unknown name exits with 0, so only the unchanged bytes show that nothing was
  // rewritten.
  const std::string before = test::file_bytes((home.path() / "accounts.json").string());
  Child rm = spawn(home.path(), {"accounts", "remove", "nobody"});
  EXPECT_EQ(finish(rm, &out, &err), 0);
  EXPECT_EQ(out, "账号不存在，未改动：nobody\n");
  EXPECT_EQ(test::file_bytes((home.path() / "accounts.json").string()), before);
  EXPECT_EQ(test::file_bytes((home.path() / "accounts.json").string()).find("s3cret"), std::string::npos);

  const int port = test::free_port();
  Child web = spawn(home.path(), {"--web", "--no-browser", "--port", std::to_string(port)});
  const std::string bar(52, '=');
  EXPECT_EQ(read_line(web.out), bar + "\n");
  EXPECT_EQ(read_line(web.out), "  岚舟百宝箱 网页版已启动\n");
  const std::string addr = read_line(web.out);
  EXPECT_EQ(addr, "  请在浏览器打开：http://127.0.0.1:" + std::to_string(port) + "\n");
  EXPECT_EQ(read_line(web.out), "  按 Ctrl+C 停止网页版\n");
  EXPECT_EQ(read_line(web.out), bar + "\n");

  httplib::Client cli("127.0.0.1", port);
  auto res = cli.Post("/api/login", R"({"u":"op2","p":"pw3"})", "application/json");
  ASSERT_TRUE(res);
  Json login = Json::parse(res->body);
  ASSERT_EQ(login.value("ok", false), true) << res->body;
  EXPECT_EQ(res->get_header_value("Server"), "LanzhouKit/3.21");
  res = cli.Get("/api/me", httplib::Headers{{"X-Token", login["token"].get<std::string>()}});
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body)["user"]["username"], "op2");
  // pw2 was replaced by the passwd verb above, so only pw3 may log in.
  EXPECT_FALSE(Json::parse(cli.Post("/api/login", R"({"u":"op2","p":"pw2"})", "application/json")->body)["ok"]);

  // A second console on the same port comes up on a later free one (the next
  // one unless another program of the machine holds it right now).
  Child second = spawn(home.path(), {"--web", "--no-browser", "--port", std::to_string(port)});
  read_line(second.out);
  read_line(second.out);
  const std::string second_addr = read_line(second.out);
  const std::string prefix = "  请在浏览器打开：http://127.0.0.1:";
  ASSERT_EQ(second_addr.rfind(prefix, 0), 0u) << second_addr;
  // size() counts bytes, not characters, so the pointer lands on the first digit; atoi stops at
  // the newline.
  const int second_port = std::atoi(second_addr.c_str() + prefix.size());
  EXPECT_GT(second_port, port) << second_addr;
  // With port 40000, anything from 40001 to 40029 passes.
  EXPECT_LE(second_port, port + 29) << second_addr;
  // Takes the rest of the banner, so that finish returns only what is printed after SIGINT.
  read_line(second.out);
  read_line(second.out);

  for (Child* c : {&web, &second}) {
    ::kill(c->pid, SIGINT);
    EXPECT_EQ(finish(*c, &out, &err), 0);
    EXPECT_EQ(out, "\n网页版已停止\n");
  }
}

// With a store that accepts connections and never answers, the web edition
// starts serving at once (the store's texts are read in the background), the
// server list comes from the local copy without waiting, and Ctrl+C ends it
// without waiting for the store either.
TEST(WebProcess, StartsAndListsAtOnceWhileTheStoreIsSilent) {
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  // The variable set next reaches the children through fork and execv, so it has to come before
  // the first spawn.
  TempDir home;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  test::SilentServer silent(true);
  // The console refuses to start without an account.
  Child add = spawn(home.path(), {"accounts", "add", "op2"}, "pw2\n");
  ASSERT_EQ(finish(add), 0);
  test::write_bytes((home.path() / "deploy.json").string(),
                    Json({{"REMOTE_HOST", "127.0.0.1"}, {"REMOTE_PORT", silent.port()}, {"REMOTE_USER", "op"},
                          {"REMOTE_PASS", "secret"}, {"REMOTE_DIR", "/store"}}).dump());
  // The local copy, keyed by account name; its single server is what the list must show.
  test::write_bytes((home.path() / "servers.json").string(), R"({"op2":[{"id":"s1","name":"本地区","ip":"10.0.0.1"}]})");
  const int port = test::free_port();
  auto started = Clock::now();
  Child web = spawn(home.path(), {"--web", "--no-browser", "--port", std::to_string(port)});
  for (int i = 0; i < 5; ++i) read_line(web.out);  // the banner: the server listens
  EXPECT_LT(since(started), 3.0);
  httplib::Client cli("127.0.0.1", port);
  // Well above the 3 second limit, so a slow answer fails the timing check instead of looking like
  // a missing reply.
  cli.set_read_timeout(30, 0);
  auto res = cli.Post("/api/login", R"({"u":"op2","p":"pw2"})", "application/json");
  ASSERT_TRUE(res);
  const std::string token = Json::parse(res->body).value("token", "");
  started = Clock::now();
  res = cli.Get("/api/servers", httplib::Headers{{"X-Token", token}});
  EXPECT_LT(since(started), 3.0);
  ASSERT_TRUE(res);
  Json list = Json::parse(res->body);
  ASSERT_EQ(list["servers"].size(), 1u) << res->body;
  EXPECT_EQ(list["servers"][0]["name"], "本地区");
  EXPECT_NE(list.value("msg", "").find("本地副本"), std::string::npos) << res->body;
  // Shows that the store was really contacted, so the quick answers above do not come from a store
  // left untried.
  EXPECT_GE(silent.accepted(), 1);
  started = Clock::now();
  ::kill(web.pid, SIGINT);
  std::string out, err;
  EXPECT_EQ(finish(web, &out, &err), 0) << err;
  EXPECT_LT(since(started), 8.0);
  EXPECT_EQ(out, "\n网页版已停止\n");
  ::unsetenv("XDG_CONFIG_HOME");
}

// The accounts verb in another process ends the sessions of the account it
// changes or removes while --web runs; other accounts keep theirs.
TEST(WebProcess, PasswordChangeOrRemovalByTheVerbEndsSessions) {
  TempDir home;
  // 甲 gets a new password, 乙 is removed, and 丙 stays untouched as the control.
  for (const char* name : {"甲", "乙", "丙"}) {
    Child add = spawn(home.path(), {"accounts", "add", name}, std::string("pw-") + name + "\n");
    ASSERT_EQ(finish(add), 0) << name;
  }
  const int port = test::free_port();
  Child web = spawn(home.path(), {"--web", "--no-browser", "--port", std::to_string(port)});
  for (int i = 0; i < 5; ++i) read_line(web.out);  // the banner: the server listens
  httplib::Client cli("127.0.0.1", port);
  // Gives an empty string when there is no reply or the reply holds no token.
  auto login = [&](const std::string& u, const std::string& p) {
    auto res = cli.Post("/api/login", Json({{"u", u}, {"p", p}}).dump(), "application/json");
    return res ? Json::parse(res->body).value("token", "") : std::string();
  };
  auto me = [&](const std::string& token) {
    auto res = cli.Get("/api/me", httplib::Headers{{"X-Token", token}});
    return res ? Json::parse(res->body) : Json();
  };
  std::map<std::string, std::string> tokens;
  for (const char* name : {"甲", "乙", "丙"}) {
    tokens[name] = login(name, std::string("pw-") + name);
    ASSERT_EQ(me(tokens[name]).value("ok", false), true) << name;
  }
  const Json ended = {{"need_login", true}, {"msg", "登录已过期，请重新登录"}};

  // finish waits for the verb to end, so the change is complete before the next request. The
  // running console has to notice it without a restart.
  Child pw = spawn(home.path(), {"accounts", "passwd", "甲"}, "新密码\n");
  ASSERT_EQ(finish(pw), 0);
  EXPECT_EQ(me(tokens["甲"]), ended);
  EXPECT_EQ(me(tokens["乙"]).value("ok", false), true);
  const std::string fresh = login("甲", "新密码");
  EXPECT_EQ(me(fresh).value("ok", false), true);

  Child rm = spawn(home.path(), {"accounts", "remove", "乙"});
  ASSERT_EQ(finish(rm), 0);
  EXPECT_EQ(me(tokens["乙"]), ended);
  // A new account of the same name does not bring the old session back.
  Child again = spawn(home.path(), {"accounts", "add", "乙"}, "pw-乙\n");
  ASSERT_EQ(finish(again), 0);
  // Name and password are the same as the first time, yet the old token must stay ended.
  EXPECT_EQ(me(tokens["乙"]), ended);
  EXPECT_EQ(me(tokens["丙"]).value("ok", false), true);
  EXPECT_EQ(me(fresh).value("ok", false), true);

  ::kill(web.pid, SIGINT);
  EXPECT_EQ(finish(web), 0);
}

}  // namespace
}  // namespace lzk
