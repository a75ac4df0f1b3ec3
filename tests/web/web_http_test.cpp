// The upload folder through HTTP (uploads, adjustments, downloads, hostile
// names) and the server's own defences (Host, body size, slow clients, ports).
#include <poll.h>

#include <chrono>
#include <thread>

#include "core/monitems_fixture.h"
#include "core/rates.h"
#include "web_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::TempDir;
using test::WebFixture;
using test::write_bytes;

using WebFiles = WebFixture;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kFixtureFiles = {"a祖玛教主.txt", "b.db", "c.ini", "白野猪.TXT"};

// Runs the command line on one file in `dir` (with its own LANZHOU_HOME).
int run_cli(const std::string& args) {
  return std::system((std::string(LZK_BINARY) + " " + args + " > /dev/null 2>&1").c_str());
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

Json upload_request(const TempDir& src, const std::vector<std::string>& names) {
  Json files = Json::array();
  for (const auto& n : names) files.push_back({{"name", n}, {"content_b64", test::b64(file_bytes(src.file(n)))}});
  return {{"files", files}};
}

// ---------------------------------------------------------------- raw sockets

int connect_to(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

void send_all(int s, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(s, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// Everything the server sends until it closes (or `ms` pass).
std::string read_reply(int s, int ms = 10000) {
  std::string out;
  char buf[4096];
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    pollfd p{s, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

TEST_F(WebFiles, UploadAdjustDownloadGivesTheBytesOfTheDropsVerbs) {
  TempDir src;
  test::make_monitems(src);
  const std::string t = login("op1", "pw-op");
  const std::string scheme_name = "高爆服";
  const Json scheme_mult = find_scheme(scheme_name)->to_json()["mult"];

  struct Case {
    const char* what;
    Json request;     // the adjustment
    std::string cli;  // the same work on the command line ("" for none)
  };
  const std::vector<Case> cases = {
      {"global", {{"mult", 2}}, "drops scale 2"},
      {"global 0.37", {{"mode", "global"}, {"mult", 0.37}}, "drops scale 0.37"},
      {"tier preset", {{"mode", "tier"}, {"mult", scheme_mult}}, "drops scheme " + scheme_name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json up = post("/api/mon_upload", upload_request(src, kFixtureFiles), t);
    ASSERT_EQ(up.value("ok", false), true) << up.dump();
    ASSERT_EQ(up["files"].size(), kFixtureFiles.size());
    Json req = c.request;
    req["names"] = kFixtureFiles;
    Json adj = post("/api/mon_adjust", req, t);
    ASSERT_EQ(adj.value("ok", false), true) << adj.dump();
    ASSERT_EQ(adj["results"].size(), kFixtureFiles.size());

    TempDir cli_home;
    for (const auto& name : kFixtureFiles) {
      SCOPED_TRACE(name);
      fs::copy_file(src.file(name), cli_home.path() / name);
      ASSERT_EQ(run_cli("drops " + c.cli.substr(6) + " " + quoted(cli_home.path() / name) + " --save"), 0);
      auto res = client().Get(("/api/download?name=" + httplib::detail::encode_query_param(name)).c_str(),
                              httplib::Headers{{"X-Token", t}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->body, file_bytes((cli_home.path() / name).string()));
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
      EXPECT_FALSE(res->has_header("Cache-Control"));
    }
    // The reply's counts match the folder listing.
    for (size_t i = 0; i < kFixtureFiles.size(); ++i) {
      const Json& row = adj["results"][i];
      EXPECT_EQ(row["name"], kFixtureFiles[i]);
      auto f = std::find_if(adj["files"].begin(), adj["files"].end(), [&](const Json& e) { return e["name"] == row["name"]; });
      ASSERT_NE(f, adj["files"].end());
      EXPECT_EQ((*f)["drops"], row["drops"]);
    }
  }
}

TEST_F(WebFiles, KeywordAndTierDetails) {
  const std::string t = login("op1", "pw-op");
  // 金币 is currency, 屠龙 ultimate: "1/100 金币", "1/1000 屠龙", a comment, LF line ends.
  const std::string text = "; 测试\n1/100 金币\n1/1000 屠龙\n1/10 金币袋\n";
  ASSERT_EQ(post("/api/mon_upload", {{"files", {{{"name", "m.txt"}, {"content_b64", test::b64(text)}}}}}, t)["ok"], true);
  const fs::path path = api->upload_dir("op1") / "m.txt";

  // An empty keyword changes nothing but rewrites the file as GBK with CRLF.
  Json r = post("/api/mon_adjust", {{"names", {"m.txt"}}, {"mode", "keyword"}, {"keyword", ""}, {"mult", 2}}, t);
  EXPECT_EQ(r["results"], Json::array({{{"name", "m.txt"}, {"changed", 0}, {"drops", 3}}}));
  EXPECT_EQ(file_bytes(path.string()), "; \xB2\xE2\xCA\xD4\r\n1/100 \xBD\xF0\xB1\xD2\r\n1/1000 \xCD\xC0\xC1\xFA\r\n"
                                        "1/10 \xBD\xF0\xB1\xD2\xB4\xFC\r\n");
  // Substring match, letter case counts.
  r = post("/api/mon_adjust", {{"names", {"m.txt"}}, {"mode", "keyword"}, {"keyword", "金币"}, {"mult", 2}}, t);
  EXPECT_EQ(r["results"][0]["changed"], 2);
  EXPECT_NE(file_bytes(path.string()).find("1/50 \xBD\xF0\xB1\xD2\r\n"), std::string::npos);
  EXPECT_NE(file_bytes(path.string()).find("1/1000 \xCD\xC0\xC1\xFA"), std::string::npos);
  // Tier: a class missing from the object keeps its lines.
  r = post("/api/mon_adjust", {{"names", {"m.txt"}}, {"mode", "tier"}, {"mult", {{"ultimate", 10}}}}, t);
  EXPECT_EQ(r["results"][0]["changed"], 1);
  EXPECT_NE(file_bytes(path.string()).find("1/100 \xCD\xC0\xC1\xFA"), std::string::npos);
  EXPECT_NE(file_bytes(path.string()).find("1/50 \xBD\xF0\xB1\xD2\r\n"), std::string::npos);
  // Factors of 1, 0, negative, text and an explicit null change nothing.
  const std::string before = file_bytes(path.string());
  for (Json m : {Json(1), Json(0), Json(-3), Json("abc"), Json(nullptr)}) {
    r = post("/api/mon_adjust", {{"names", {"m.txt", "missing.txt"}}, {"mult", m}}, t);
    EXPECT_EQ(r["results"], Json::array({{{"name", "m.txt"}, {"changed", 0}, {"drops", 3}}})) << m;
  }
  EXPECT_EQ(file_bytes(path.string()), before);
  EXPECT_EQ(post("/api/mon_adjust", {{"names", Json::array()}}, t), Json({{"ok", false}, {"msg", "请先勾选文件"}}));
  // A binary file is refused and left as it was.
  write_bytes((api->upload_dir("op1") / "bin.txt").string(), std::string("1/2 a\0b\r\n", 9));
  r = post("/api/mon_adjust", {{"names", {"bin.txt"}}, {"mult", 2}}, t);
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["msg"].get<std::string>().rfind("调整失败：", 0), 0u);
  EXPECT_EQ(file_bytes((api->upload_dir("op1") / "bin.txt").string()), std::string("1/2 a\0b\r\n", 9));
}

TEST_F(WebFiles, ListingReadingDeletingAndUploadRules) {
  const std::string t = login("op1", "pw-op");
  Json up = post("/api/mon_upload", {{"files",
                                      {{{"name", "b.txt"}, {"content_b64", test::b64("1/2 甲\n")}},
                                       {{"name", "dir\\sub/a.txt"}, {"content_b64", test::b64("x")}},
                                       {{"name", "a.txt"}, {"content_b64", test::b64("1/3 乙\r\n1/4 丙\r\n")}},
                                       {{"content_b64", test::b64("1/5 丁")}}}}},
                 t);
  // Names sorted, the later of two uploads of one name wins, a missing name is file.txt.
  EXPECT_EQ(up["files"], Json::array({{{"name", "a.txt"}, {"drops", 2}, {"size", 18}},
                                      {{"name", "b.txt"}, {"drops", 1}, {"size", 8}},
                                      {{"name", "file.txt"}, {"drops", 1}, {"size", 7}}}));
  EXPECT_EQ(get("/api/dash", t), get("/api/monfiles", t));
  {
    // The list's kept text is the reply, byte for byte, as a JSON reply.
    httplib::Headers h{{"X-Token", t}};
    auto raw = client().Get("/api/dash", h);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->body, R"({"ok":true,"files":)" + up["files"].dump() + "}");
    EXPECT_EQ(raw->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(raw->get_header_value("Cache-Control"), "no-store");
  }
  EXPECT_EQ(get("/api/monfile?name=a.txt", t), Json({{"ok", true}, {"content", "1/3 乙\n1/4 丙\n"}}));
  EXPECT_EQ(get("/api/monfile?name=zz.txt", t), Json({{"ok", false}, {"msg", "文件不存在"}}));
  int status = 0;
  get("/api/download?name=zz.txt", t, &status);
  EXPECT_EQ(status, 404);
  auto res = client().Get("/api/download?name=a.txt");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  EXPECT_EQ(res->body, "forbidden");

  // Content that does not decode never replaces a file; a new name gets an empty file.
  up = post("/api/mon_upload", {{"files", {{{"name", "a.txt"}, {"content_b64", "@@not base64@@"}},
                                           {{"name", "new.txt"}, {"content_b64", "@@"}}}}}, t);
  EXPECT_EQ(up["files"][0], Json({{"name", "a.txt"}, {"drops", 2}, {"size", 18}}));
  EXPECT_EQ(file_bytes((api->upload_dir("op1") / "new.txt").string()), "");

  // A changed file is counted again (cache keyed by size and time); a file
  // rewritten in place by another program shows once the folder's list is
  // older than its lifetime (here at once).
  api->listing_max_age = 0;
  write_bytes((api->upload_dir("op1") / "b.txt").string(), "1/2 甲\n1/3 乙\n1/4 丙\n");
  EXPECT_EQ(get("/api/dash", t)["files"][1], Json({{"name", "b.txt"}, {"drops", 3}, {"size", 24}}));
  // Hidden and temporary names are not listed.
  write_bytes((api->upload_dir("op1") / ".b.txt.lzk-1-1.tmp").string(), "1/2 x");
  fs::create_directory(api->upload_dir("op1") / "folder");
  EXPECT_EQ(get("/api/dash", t)["files"].size(), 4u);

  Json del = post("/api/mon_delete", {{"name", "b.txt"}}, t);
  EXPECT_EQ(del["files"].size(), 3u);
  EXPECT_EQ(post("/api/mon_delete", {{"name", "b.txt"}}, t)["ok"], true);
  // Each operator has their own folder.
  EXPECT_EQ(get("/api/dash", login("操作员乙", "pw-乙"))["files"], Json::array());
  EXPECT_TRUE(fs::is_directory(home.path() / "web_uploads" / "操作员乙"));
}

TEST_F(WebFiles, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  const std::string t = login("op1", "pw-op");
  const fs::path dir = api->upload_dir("op1");
  write_bytes((home.path() / "web_uploads" / "victim.txt").string(), "keep");
  write_bytes((dir / "ok.txt").string(), "1/2 a");
  struct Case {
    std::string name;
    std::string reduced;
  };
  const std::vector<Case> cases = {{"..", ".."},           {"../..", ".."},     {"C:x.txt", "C:x.txt"},
                                   {"a:b", "a:b"},         {"CON", "CON"},      {"con.txt", "con.txt"},
                                   {"a\r\nb.txt", "a\r\nb.txt"}, {"x/", ""},    {".hidden", ".hidden"},
                                   {"dots.", "dots."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json refused = {{"ok", false}, {"msg", "文件名不合法：" + c.reduced}};
    Json up = post("/api/mon_upload", {{"files", {{{"name", "fine.txt"}, {"content_b64", test::b64("1/2 a")}},
                                                  {{"name", c.name}, {"content_b64", test::b64("evil")}}}}}, t);
    EXPECT_EQ(up, refused);
    EXPECT_FALSE(fs::exists(dir / "fine.txt"));  // nothing written, not even the good one
    EXPECT_EQ(post("/api/mon_delete", {{"name", c.name}}, t), refused);
    EXPECT_EQ(post("/api/mon_adjust", {{"names", {"ok.txt", c.name}}, {"mult", 2}}, t), refused);
    EXPECT_EQ(get("/api/monfile?name=" + httplib::detail::encode_query_param(c.name), t), refused);
    int status = 0;
    get("/api/download?name=" + httplib::detail::encode_query_param(c.name), t, &status);
    EXPECT_EQ(status, 400);
  }
  EXPECT_EQ(file_bytes((dir / "ok.txt").string()), "1/2 a");
  EXPECT_EQ(file_bytes((home.path() / "web_uploads" / "victim.txt").string()), "keep");
  // Paths are cut to their last component and stay in the folder.
  Json up = post("/api/mon_upload", {{"files", {{{"name", "..\\..\\victim.txt"}, {"content_b64", test::b64("1/9 z")}}}}}, t);
  EXPECT_EQ(up["files"].size(), 2u);
  EXPECT_EQ(file_bytes((dir / "victim.txt").string()), "1/9 z");
  EXPECT_EQ(file_bytes((home.path() / "web_uploads" / "victim.txt").string()), "keep");
  // A symbolic link planted in the folder is not followed.
  fs::create_symlink(home.path() / "accounts.json", dir / "link.txt");
  EXPECT_EQ(get("/api/monfile?name=link.txt", t), Json({{"ok", false}, {"msg", "文件不存在"}}));

  // Quotes and Chinese names download under an ASCII fallback and a UTF-8 name.
  const std::string odd = "怪\"物\";x.txt";
  ASSERT_EQ(post("/api/mon_upload", {{"files", {{{"name", odd}, {"content_b64", test::b64("1/2 a")}}}}}, t)["ok"], true);
  // Read raw: the client library would decode the header for us.
  int s = connect_to(port);
  ASSERT_GE(s, 0);
  send_all(s, "GET /api/download?name=" + httplib::detail::encode_query_param(odd) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                  std::to_string(port) + "\r\nX-Token: " + t + "\r\n\r\n");
  const std::string reply = read_reply(s);
  ::close(s);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200");
  EXPECT_NE(reply.find("\r\nContent-Disposition: "
                       "attachment; filename=\"_________x.txt\"; filename*=UTF-8''%E6%80%AA%22%E7%89%A9%22%3Bx.txt\r\n"),
            std::string::npos)
      << reply;
}

TEST_F(WebFiles, WrongHostIsRefused) {
  const std::string p = std::to_string(port);
  struct Case {
    std::string host;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1:" + p, 200},
                                         {"localhost:" + p, 200},
                                         {"[::1]:" + p, 200},
                                         {"evil.example:" + p, 403},
                                         {"127.0.0.1", 403},
                                         {"127.0.0.1:1", 403},
                                         {"", 403}}) {
    SCOPED_TRACE(c.host);
    int s = connect_to(port);
    ASSERT_GE(s, 0);
    send_all(s, "GET /api/me HTTP/1.1\r\n" + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") + "\r\n");
    std::string reply = read_reply(s);
    ::close(s);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << reply;
    EXPECT_EQ(reply.find("Access-Control"), std::string::npos);
  }
}

TEST_F(WebFiles, OversizedBodyIsRefusedUnread) {
  const std::string t = login("op1", "pw-op");
  int s = connect_to(port);
  ASSERT_GE(s, 0);
  const size_t size = 70u * 1024 * 1024;
  send_all(s, "POST /api/mon_upload HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Token: " + t +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
  std::atomic<size_t> sent{0};
  std::thread writer([&] {
    std::string chunk(1 << 20, 'a');
    while (sent < size) {
      ssize_t n = ::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  });
  std::string reply = read_reply(s);
  ::shutdown(s, SHUT_RDWR);
  writer.join();
  ::close(s);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 413") << reply.substr(0, 200);
  EXPECT_LT(sent.load(), size);  // the server stopped reading long before the end
  // And it still serves.
  EXPECT_EQ(get("/api/me", t).value("ok", false), true);
}

TEST_F(WebFiles, SlowClientsAreCutOffAndDoNotDelayOthers) {
  // Eight clients that stall after part of a request, one that sends a byte at a time.
  std::vector<int> stalled;
  for (int i = 0; i < 8; ++i) {
    int s = connect_to(port);
    ASSERT_GE(s, 0);
    send_all(s, "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Length: 100\r\n\r\n{");
    stalled.push_back(s);
  }
  int trickle = connect_to(port);
  ASSERT_GE(trickle, 0);
  const auto start = Clock::now();
  std::atomic<bool> cut{false};
  std::thread dribbler([&] {
    const std::string req = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: " +
                            std::string(200, 'x') + "\r\n\r\n";
    for (char ch : req) {
      if (::send(trickle, &ch, 1, MSG_NOSIGNAL) != 1) break;
      pollfd p{trickle, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) break;  // the server closed on us
    }
    cut = true;
  });
  // A normal request meanwhile is answered at once.
  const auto t0 = Clock::now();
  EXPECT_EQ(get("/api/me")["msg"], "未登录");
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  dribbler.join();
  // The deadline (2 s in this fixture) ended the trickle long before its 200+ bytes at 10/s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
  EXPECT_TRUE(cut);
  for (int s : stalled) {
    std::string reply = read_reply(s, 5000);  // closed by the server within the deadline
    EXPECT_EQ(reply.find("\"ok\":true"), std::string::npos);
    ::close(s);
  }
  ::close(trickle);
}

// Hundreds of connections that stall half-way through their request do not
// hold the serving threads: with four threads and a minute's read deadline,
// a logged-in request still gets its answer (before, it waited behind every
// stalled connection for its whole minute).
TEST_F(WebFiles, StalledConnectionsDoNotStarveOthers) {
  const std::string t = login("op1", "pw-op");
  WebServer small(api);
  WebServerOptions o;
  o.port = test::free_port();
  o.read_deadline_ms = 60000;
  o.max_threads = 4;
  WebStart st = small.start(o);
  ASSERT_TRUE(st.ok) << st.error;
  std::vector<int> stalled;
  for (int i = 0; i < 300; ++i) {
    int s = connect_to(st.port);
    ASSERT_GE(s, 0) << i;
    // Half a header, or a whole header with half its body.
    send_all(s, i % 2 ? "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(st.port) + "\r\nContent-Le"
                      : "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(st.port) +
                            "\r\nContent-Type: application/json\r\nContent-Length: 23\r\n\r\n{\"u\":");
    stalled.push_back(s);
  }
  httplib::Client c("127.0.0.1", st.port);
  c.set_read_timeout(30, 0);
  for (int i = 0; i < 3; ++i) {
    auto res = c.Get("/api/me", httplib::Headers{{"X-Token", t}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(Json::parse(res->body)["user"]["username"], "op1");
  }
  // A stalled request that is finished later is answered too.
  send_all(stalled[0], "\"op1\",\"p\":\"pw-op\"}");
  std::string reply = read_reply(stalled[0], 30000);
  EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply.substr(0, 300);
  for (int s : stalled) ::close(s);
  small.stop();
}

TEST(WebPorts, FallbackToTheNextPortAndFailureAfterThirty) {
  TempDir home;
  auto api = std::make_shared<WebApi>(home.path(), std::make_shared<AccountStore>(home.path() / "accounts.json"));
  // Find thirty-one free ports in a row.
  int base = 0;
  std::vector<int> held;
  for (int tries = 0; tries < 50 && !base; ++tries) {
    int b = 20000 + (test::free_port() % 30000);
    held.clear();
    bool all = true;
    for (int p = b; p <= b + 30; ++p) {
      int s = test::occupy(p);
      if (s < 0) {
        all = false;
        break;
      }
      held.push_back(s);
    }
    if (all) base = b;
    for (int s : held) ::close(s);
  }
  ASSERT_NE(base, 0);

  int first = test::occupy(base);
  ASSERT_GE(first, 0);
  {
    WebServer one(api);
    WebServerOptions o;
    o.port = base;
    WebStart s = one.start(o);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.port, base + 1);
    EXPECT_EQ(s.address, "http://127.0.0.1:" + std::to_string(base + 1));
    // A second server never shares the port of the first.
    WebServer two(api);
    WebStart s2 = two.start(o);
    ASSERT_TRUE(s2.ok);
    EXPECT_EQ(s2.port, base + 2);
  }
  std::vector<int> all = {first};
  for (int p = base + 1; p <= base + 29; ++p) {
    int s = test::occupy(p);
    ASSERT_GE(s, 0) << p;
    all.push_back(s);
  }
  WebServer blocked(api);
  WebServerOptions o;
  o.port = base;
  WebStart s = blocked.start(o);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "端口被占用，无法启动网页版");
  ::close(all.back());  // base + 29 free again: the last one tried
  all.pop_back();
  WebStart last = blocked.start(o);
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(last.port, base + 29);
  for (int fd : all) ::close(fd);
}

}  // namespace
}  // namespace lzk
