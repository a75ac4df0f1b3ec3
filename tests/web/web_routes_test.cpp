// The route table against the real server: who may call each route is what
// the table says, and paths or methods the table lacks are refused.
#include <map>
#include <set>

#include "web/web_routes.h"
#include "web_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::WebFixture;

using WebRoutes = WebFixture;

// Sends the entries of web_routes() to the fixture's running server and compares the answers with
// each entry's access and no_session, so a route added to the table is covered by these loops.
// RouteClient turns a method, path and token into an Answer. For refused requests, tree_of is
// taken before and after while kProbeBody offers the handlers something to write, so an unchanged
// tree shows that the refusal came first.
struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
  // Text that is not JSON gives a discarded value instead of an exception, so an unexpected plain
  // answer fails the comparison and the test goes on.
  Json json() const { return Json::parse(body, nullptr, false); }
};

// The method is part of the key, so one path may stand in the table once for GET and once for
// POST.
std::string key_of(const Route& r) { return std::string(r.method) + " " + std::string(r.path); }

// Every entry under `dir` with its kind, size and time: a refused request
// leaves it as it was.
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string what = e.is_directory() ? "dir" : std::to_string(e.file_size());
    // The time catches a file rewritten with content of the same size.
    what += "@" + std::to_string(e.last_write_time().time_since_epoch().count());
    out[fs::relative(e.path(), dir).string()] = what;
  }
  return out;
}

// A body that would make each handler write something if it ran.
const Json kProbeBody = {{"files", {{{"name", "probe.txt"}, {"content_b64", "MS8yIGE="}}}},
                         {"name", "probe.txt"},
                         {"names", "裁决之杖"},
                         {"op", "reset"},
                         {"texts", {{"probe", "x"}}},
                         {"ip", "127.0.0.1"},
                         {"port", "1"}};

class RouteClient {
 public:
  explicit RouteClient(int port) : port_(port) {}

  Answer send(std::string_view method, std::string_view path, const std::string& token,
              const Json& body = Json::object()) const {
    // A new client for each request, so no connection is carried from one case to the next.
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    // A request filled by hand takes the method as text, so PUT or PATCH go the same way as GET.
    httplib::Request req;
    req.method = std::string(method);
    req.path = std::string(path);
    // An empty token leaves the header out altogether, which is the case of a caller who never
    // logged in.
    if (!token.empty()) req.set_header("X-Token", token);
    if (method == "POST") {
      req.body = body.dump();
      req.set_header("Content-Type", "application/json");
    }
    auto res = c.send(req);
    Answer a;
    // ASSERT_TRUE needs a function returning void, so a failed transfer is recorded here and the
    // caller gets status 0, which matches none of the expected codes.
    EXPECT_TRUE(res) << method << " " << path;
    if (!res) return a;
    a.status = res->status;
    a.content_type = res->get_header_value("Content-Type");
    a.body = res->body;
    return a;
  }

 private:
  int port_;
};

// The public and admin routes are written out in full, so moving a route into or out of either
// group fails here until the lists are changed too.
TEST_F(WebRoutes, TheTableNamesEachRouteOnceAndOnlyTheseArePublicOrAdmin) {
  std::set<std::string> seen, open, admin;
  for (const Route& r : web_routes()) {
    EXPECT_TRUE(r.method == "GET" || r.method == "POST") << key_of(r);
    EXPECT_TRUE(r.path.starts_with("/")) << key_of(r);
    EXPECT_TRUE(static_cast<bool>(r.handler)) << key_of(r);
    EXPECT_TRUE(seen.insert(key_of(r)).second) << "twice: " << key_of(r);
    if (r.access == Access::Public) open.insert(key_of(r));
    if (r.access == Access::Admin) admin.insert(key_of(r));
    // Every POST refuses with the reason; only GETs choose another shape.
    if (r.method == "POST") {
      EXPECT_EQ(r.no_session, NoSession::NeedLoginWithMsg) << key_of(r);
    }
  }
  EXPECT_EQ(open, (std::set<std::string>{"GET /", "GET /index.html", "GET /web", "POST /api/login",
                                         "POST /api/logout"}));
  EXPECT_EQ(admin, (std::set<std::string>{"POST /api/ui_save", "POST /api/ui_reset", "POST /api/version_add",
                                          "POST /api/version_del"}));
  // Each route has one access value, so the two sets do not overlap; a larger total means that
  // some routes need just a session.
  EXPECT_GT(seen.size(), open.size() + admin.size());
}

TEST_F(WebRoutes, EveryRouteBehindALoginRefusesRequestsWithoutASession) {
  RouteClient rc(port);
  const auto before = tree_of(home.path());
  struct Case {
    std::string token;
    std::string msg;
  };
  // No token and an unknown token are told apart by the message.
  const std::vector<Case> cases = {{"", "未登录"}, {"0123456789abcdef0123456789abcdef", "登录已过期，请重新登录"}};
  size_t checked = 0;
  for (const Route& r : web_routes()) {
    if (r.access == Access::Public) continue;
    // send puts the body only on a POST, so a GET gets its probe name in the query.
    const std::string target = std::string(r.path) + (r.method == "GET" ? "?name=probe.txt" : "");
    for (const auto& c : cases) {
      SCOPED_TRACE(key_of(r) + " token '" + c.token + "'");
      Answer a = rc.send(r.method, target, c.token, kProbeBody);
      // These routes answer in plain text, the same for both tokens. They are not counted, so
      // checked stands for JSON refusals alone.
      if (r.no_session == NoSession::Forbidden) {
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.content_type, "text/plain; charset=utf-8");
        EXPECT_EQ(a.body, "forbidden");
        continue;
      }
      EXPECT_EQ(a.status, 200);
      Json expected = {{"need_login", true}};
      if (r.no_session == NoSession::NeedLoginWithMsg) expected["msg"] = c.msg;
      EXPECT_EQ(a.json(), expected);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
  // No handler ran: nothing was written, not even an upload folder.
  EXPECT_EQ(tree_of(home.path()), before);
  // An unknown token must not create a session either.
  EXPECT_EQ(api->session_count(), 0u);
}

TEST_F(WebRoutes, AdminRoutesRefuseAnAccountWithoutTheRole) {
  RouteClient rc(port);
  const std::string op = login("op1", "pw-op");
  // Taken after the login, so that anything the login writes is not blamed on the refused
  // requests.
  const auto before = tree_of(home.path());
  size_t checked = 0;
  for (const Route& r : web_routes()) {
    if (r.access != Access::Admin) continue;
    SCOPED_TRACE(key_of(r));
    Answer a = rc.send(r.method, r.path, op, kProbeBody);
    EXPECT_EQ(a.status, 200);
    // The session is valid, so the answer names the missing role and does not ask for a login.
    EXPECT_EQ(a.json(), Json({{"ok", false}, {"msg", "需要管理员权限"}}));
    ++checked;
  }
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(tree_of(home.path()), before);
}

TEST_F(WebRoutes, PathsAndMethodsOutsideTheTableAreRefused) {
  RouteClient rc(port);
  const std::string op = login("op1", "pw-op");
  const Json unknown = {{"ok", false}, {"msg", "未知接口"}};
  std::set<std::string> in_table;
  for (const Route& r : web_routes()) in_table.insert(key_of(r));

  // Each path under the other method, and paths near the real ones.
  std::vector<std::pair<std::string, std::string>> outside;
  for (const Route& r : web_routes()) {
    const std::string other = r.method == "GET" ? "POST" : "GET";
    // A path listed under both methods has no wrong one among the two and is left out.
    if (!in_table.count(other + " " + std::string(r.path))) outside.push_back({other, std::string(r.path)});
  }
  // Near misses: a slash too many, capitals, a letter missing, a character added. Paths have to
  // match exactly.
  for (const char* p : {"/api/no_such", "/api", "/api/", "/api/me/", "/API/ME", "/index.htm", "/api/ui_save2"}) {
    outside.push_back({"GET", p});
    outside.push_back({"POST", p});
  }
  size_t gets = 0, posts = 0;
  for (const auto& [method, path] : outside) {
    SCOPED_TRACE(method + " " + path);
    // If the table ever gains one of these paths, the test stops here instead of reporting a wrong
    // refusal.
    ASSERT_FALSE(in_table.count(method + " " + path));
    Answer a = rc.send(method, path, op);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.content_type, "application/json; charset=utf-8");
    EXPECT_EQ(a.json(), unknown);
    if (method == "GET") {
      // A GET is refused before the session is looked at.
      Answer anon = rc.send(method, path, "");
      EXPECT_EQ(anon.status, 404);
      EXPECT_EQ(anon.json(), unknown);
      ++gets;
    } else {
      // A POST without a session reads like any other POST without one.
      Answer anon = rc.send(method, path, "");
      EXPECT_EQ(anon.status, 200);
      EXPECT_EQ(anon.json(), Json({{"need_login", true}, {"msg", "未登录"}}));
      ++posts;
    }
  }
  EXPECT_GT(gets, 0u);
  EXPECT_GT(posts, 0u);

  // Methods other than GET and POST, on every path of the table: by the
  // server and by the API alone.
  for (const Route& r : web_routes()) {
    for (const char* m : {"PUT", "DELETE", "PATCH"}) {
      SCOPED_TRACE(std::string(m) + " " + std::string(r.path));
      Answer a = rc.send(m, r.path, op);
      EXPECT_EQ(a.status, 501);
      EXPECT_EQ(a.body, "not implemented");
      // The same method, path and token go straight to the API, so its refusal is shown not to
      // depend on the HTTP layer in front.
      WebRequest w;
      w.method = m;
      w.path = std::string(r.path);
      w.token = op;
      WebReply direct = api->handle(w);
      EXPECT_EQ(direct.status, 501);
      EXPECT_EQ(direct.content_type, "text/plain; charset=utf-8");
      EXPECT_EQ(direct.body, "not implemented");
    }
  }
}

}  // namespace
}  // namespace lzk
