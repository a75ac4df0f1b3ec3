// Request bodies a hostile client sends: nested too deep, fields that are not
// text. The server refuses them and goes on answering.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/json_io.h"
#include "web_fixture.h"

namespace lzk::test {
namespace {

using WebInput = WebFixture;

std::string nested(size_t depth) { return std::string(depth, '[') + "\"x\"" + std::string(depth, ']'); }

// One unauthenticated request of 100 KB used to end the process (the nested
// field was turned back into JSON text recursively).
TEST_F(WebInput, ADeeplyNestedBodyIsRefusedAndTheServerGoesOn) {
  auto c = client();
  const std::string token = login("op1", "pw-op");
  // Without a session every POST reads alike; with one, the depth is refused.
  for (const std::string& tok : {std::string(), token}) {
    httplib::Headers h;
    if (!tok.empty()) h.emplace("X-Token", tok);
    const std::string body = "{\"name\": " + nested(50000) + ", \"op\": \"add\"}";
    auto res = c.Post("/api/items_op", h, body, "application/json");
    ASSERT_TRUE(res);
    Json r = Json::parse(res->body, nullptr, false);
    EXPECT_TRUE(r.value("need_login", false) || r.value("ok", true) == false) << res->body;
    if (!tok.empty()) {
      EXPECT_NE(res->body.find(JSON_TOO_DEEP), std::string::npos) << res->body;
    }
  }
  // The login route answers the depth refusal itself.
  auto res = c.Post("/api/login", "{\"u\": " + nested(50000) + "}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find(JSON_TOO_DEEP), std::string::npos) << res->body;
  // Still serving.
  EXPECT_FALSE(login("admin1", "pw-admin").empty());
}

// A field taken as text refuses an array or object, naming the field; a
// number is still taken as its text.
TEST_F(WebInput, FieldsTakenAsTextRefuseArraysAndObjects) {
  int status = 0;
  Json r = post("/api/login", {{"u", Json::array({"admin1"})}, {"p", "pw-admin"}}, "", &status);
  EXPECT_EQ(status, 400);
  EXPECT_EQ(r.value("msg", ""), "参数格式错误：u");
  r = post("/api/login", {{"u", "admin1"}, {"p", Json::object({{"a", 1}})}}, "", &status);
  EXPECT_EQ(r.value("msg", ""), "参数格式错误：p");
  const std::string t = login("op1", "pw-op");
  r = post("/api/items_op", {{"op", "add"}, {"name", Json::array({"甲", Json::array({1})})}}, t, &status);
  EXPECT_EQ(status, 400);
  EXPECT_EQ(r.value("msg", ""), "参数格式错误：name");
  r = post("/api/mon_adjust", {{"names", Json::array({Json::array({"a.txt"})})}, {"mult", 0.5}}, t, &status);
  EXPECT_EQ(r.value("msg", ""), "参数格式错误：names");
  // A number where text is wanted is its text.
  r = post("/api/items_op", {{"op", "add"}, {"name", 12345}}, t, &status);
  EXPECT_EQ(r.value("ok", false), true) << r.dump();
  ASSERT_TRUE(r.contains("items"));
  EXPECT_NE(std::find(r["items"].begin(), r["items"].end(), Json("12345")), r["items"].end());
}

// Requests a careless or hostile page sends to the server list and the
// upload folder: refused with a reason, nothing written.
TEST_F(WebInput, BlankRecordsBadIndexesAndNamesThatAreNotStrings) {
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  const std::string t = login("op1", "pw-op");
  struct Case {
    const char* path;
    Json body;
    Json reply;
    int status;
  };
  const Json need = {{"ok", false}, {"msg", "请填写名称和IP"}};
  const std::vector<Case> cases = {
      {"/api/server_add", Json::object(), need, 200},
      {"/api/server_add", {{"name", "  "}, {"ip", "1.2.3.4"}}, need, 200},
      {"/api/server_add", {{"name", "一区"}, {"ip", ""}}, need, 200},
      {"/api/server_add", {{"name", "一区"}, {"ip", "1.2.3.4"}, {"port", "abc"}},
       {{"ok", false}, {"msg", "端口应为 1 到 65535 之间的整数"}}, 200},
      {"/api/server_add", {{"name", "一区"}, {"ip", "1.2.3.4"}, {"port", 70000}},
       {{"ok", false}, {"msg", "端口应为 1 到 65535 之间的整数"}}, 200},
      {"/api/server_add", {{"name", Json::array({"一区"})}, {"ip", "1.2.3.4"}},
       {{"ok", false}, {"msg", "参数格式错误：name"}}, 400},
      {"/api/server_del", {{"index", "abc"}}, {{"ok", false}, {"msg", "参数格式错误：index"}}, 400},
      {"/api/server_test", {{"index", "1.5"}}, {{"ok", false}, {"msg", "参数格式错误：index"}}, 400},
      {"/api/ftp_upload", {{"index", Json::array({0})}}, {{"ok", false}, {"msg", "参数格式错误：index"}}, 400},
      {"/api/mon_upload", {{"files", {{{"name", Json::array({"a"})}, {"content_b64", "MQ=="}}}}},
       {{"ok", false}, {"msg", "参数格式错误：name"}}, 400},
      {"/api/mon_upload", {{"files", {{{"name", 7}, {"content_b64", "MQ=="}}}}},
       {{"ok", false}, {"msg", "参数格式错误：name"}}, 400},
      {"/api/mon_delete", {{"name", Json::array({"a"})}}, {{"ok", false}, {"msg", "参数格式错误：name"}}, 400},
      {"/api/mon_adjust", {{"names", {7}}, {"mult", 0.5}}, {{"ok", false}, {"msg", "参数格式错误：names"}}, 400},
      {"/api/ftp_upload", {{"index", 0}, {"name", Json::array({"a"})}}, {{"ok", false}, {"msg", "参数格式错误：name"}},
       400},
  };
  ASSERT_EQ(post("/api/server_add", {{"name", "一区"}, {"ip", "10.0.0.1"}, {"port", "21"}}, t).value("ok", false), true);
  for (const Case& c : cases) {
    int status = 0;
    EXPECT_EQ(post(c.path, c.body, t, &status), c.reply) << c.path << " " << c.body;
    EXPECT_EQ(status, c.status) << c.path << " " << c.body;
  }
  EXPECT_EQ(get("/api/servers", t)["servers"].size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(api->upload_dir("op1")));
  ::unsetenv("XDG_CONFIG_HOME");
}

// A row index the page showed before the list changed elsewhere: the
// record's identity sent with it no longer matches, and nothing is deleted.
TEST_F(WebInput, AStaleRowDeletesNothing) {
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  const std::string t = login("op1", "pw-op");
  for (const auto& [name, ip] : {std::pair{"一区", "10.0.0.1"}, std::pair{"二区", "10.0.0.2"}}) {
    ASSERT_EQ(post("/api/server_add", {{"name", name}, {"ip", ip}}, t).value("ok", false), true) << name;
  }
  Json shown = get("/api/servers", t)["servers"];
  ASSERT_EQ(shown.size(), 2u);
  auto row = [&](int i) {
    return Json{{"index", i}, {"name", shown[i]["name"]}, {"ip", shown[i]["ip"]}, {"port", shown[i]["port"]}};
  };
  // Another tab deletes the first row; this one still shows two and deletes its second.
  ASSERT_EQ(post("/api/server_del", row(0), t).value("ok", false), true);
  const Json stale = {{"ok", false}, {"msg", "服务器列表已变化，请刷新后重试"}};
  EXPECT_EQ(post("/api/server_del", {{"index", 0}, {"name", shown[1]["name"]}, {"ip", "10.9.9.9"}}, t), stale);
  EXPECT_EQ(post("/api/server_del", {{"index", 0}}, t), stale);
  Json left = get("/api/servers", t)["servers"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], shown[1]["name"]);
  Json moved = row(1);
  EXPECT_EQ(post("/api/server_del", moved, t), Json({{"ok", false}, {"msg", "服务器不存在"}}));
  moved["index"] = 0;
  EXPECT_EQ(post("/api/server_del", moved, t).value("ok", false), true);
  EXPECT_EQ(get("/api/servers", t)["servers"], Json::array());
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace lzk::test
