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

}  // namespace
}  // namespace lzk::test
