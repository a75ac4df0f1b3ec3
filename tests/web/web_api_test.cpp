// Login, sessions and the endpoints other than the upload folder, through
// the real server and a real HTTP client.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

#include "items/item_db.h"
#include "scripts/script_matcher.h"
#include "scripts/script_templates.h"
#include "shell/ui_text.h"
#include "core/rates.h"
#include "web/web_servers.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/ftp_fixture.h"
#include "servers/remote_store.h"
#include "servers/silent_server.h"
#include "web_fixture.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::WebFixture;
using test::write_bytes;

using Web = WebFixture;

// Follows tokens from refusal through login to expiry and logout. Time is the fixture's now, which
// the test moves by hand, so expiry needs no waiting.
TEST_F(Web, LoginSessionsAndNeedLoginShapes) {
  // Without a token: /api/me and POSTs carry the message, other GETs do not.
  EXPECT_EQ(get("/api/me"), Json({{"need_login", true}, {"msg", "未登录"}}));
  EXPECT_EQ(get("/api/dash"), Json({{"need_login", true}}));
  EXPECT_EQ(post("/api/mon_delete", Json::object()), Json({{"need_login", true}, {"msg", "未登录"}}));
  // The path does not exist, yet the answer is about the login: for a POST the session is checked
  // before the path is looked up. The same call with a token gives 404 below.
  EXPECT_EQ(post("/api/no_such", Json::object()), Json({{"need_login", true}, {"msg", "未登录"}}));
  // The token has the right shape, 32 hex digits, but was never issued. It gets the same text as
  // an expired one.
  EXPECT_EQ(get("/api/me", "0123456789abcdef0123456789abcdef"),
            Json({{"need_login", true}, {"msg", "登录已过期，请重新登录"}}));

  // Wrong password and unknown name read the same.
  Json bad_pw = post("/api/login", {{"u", "op1"}, {"p", "nope"}});
  Json bad_user = post("/api/login", {{"u", "nobody"}, {"p", "nope"}});
  EXPECT_EQ(bad_pw, Json({{"ok", false}, {"msg", "用户名或密码错误"}}));
  // Equal replies keep a caller from finding out which names exist.
  EXPECT_EQ(bad_user, bad_pw);

  // Blanks around the name are trimmed, not around the password.
  Json r = post("/api/login", {{"u", "  op1 "}, {"p", "pw-op"}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  const std::string token = r["token"];
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(r["user"], Json({{"username", "op1"}}));
  // The fallback for "ok" is true here, so a reply that lacks the field fails the check instead of
  // passing by accident.
  EXPECT_FALSE(post("/api/login", {{"u", "op1"}, {"p", " pw-op"}}).value("ok", true));

  EXPECT_EQ(get("/api/me", token), Json({{"ok", true}, {"user", {{"username", "op1"}}}}));
  int status = 0;
  EXPECT_EQ(post("/api/no_such", Json::object(), token, &status), Json({{"ok", false}, {"msg", "未知接口"}}));
  EXPECT_EQ(status, 404);
  // Logout exists only as a POST. A GET finds no such endpoint, even with a live token.
  EXPECT_EQ(get("/api/logout", token, &status), Json({{"ok", false}, {"msg", "未知接口"}}));
  EXPECT_EQ(status, 404);

  // A second login is another token; both live.
  const std::string second = login("op1", "pw-op");
  EXPECT_NE(second, token);
  EXPECT_EQ(api->session_count(), 2u);

  // Use does not extend a token: just before its end it works, after it not,
  // and the entry is gone.
  now += TOKEN_LIFETIME - 1;
  EXPECT_EQ(get("/api/me", token).value("ok", false), true);
  // One second before the end plus two is one second past it. The successful request in between
  // must not have moved the end.
  now += 2;
  EXPECT_EQ(get("/api/me", token), Json({{"need_login", true}, {"msg", "登录已过期，请重新登录"}}));
  // Both tokens were issued at the same now, so second has run out as well. It still counts
  // because an expired entry goes away when its token is used.
  EXPECT_EQ(api->session_count(), 1u);
  EXPECT_EQ(get("/api/me", token), Json({{"need_login", true}, {"msg", "登录已过期，请重新登录"}}));

  // Logout always answers ok and ends only its own token.
  EXPECT_EQ(post("/api/logout", Json::object()), Json({{"ok", true}}));
  // This token expired above, and logging it out still answers ok, so a client can always finish
  // its logout.
  EXPECT_EQ(post("/api/logout", Json::object(), token), Json({{"ok", true}}));
  const std::string third = login("op1", "pw-op");
  EXPECT_EQ(post("/api/logout", Json::object(), third), Json({{"ok", true}}));
  EXPECT_EQ(get("/api/me", third)["msg"], "登录已过期，请重新登录");
}

// Checks the status and headers of the page, of an unknown endpoint and of methods the server does
// not take.
TEST_F(Web, RepliesCarryTheProductNameAndNoStore) {
  auto c = client();
  auto res = c.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Server"), "LanzhouKit/3.21");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->get_header_value("Connection"), "close");
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  EXPECT_NE(res->body.find("岚舟百宝箱"), std::string::npos);
  // Both paths must give the same bytes as "/", so no address serves a variant of the page.
  for (const char* p : {"/index.html", "/web"}) {
    auto r2 = c.Get(p);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->body, res->body) << p;
  }
  auto api_res = c.Get("/api/nothing");
  ASSERT_TRUE(api_res);
  EXPECT_EQ(api_res->status, 404);
  EXPECT_EQ(api_res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Json::parse(api_res->body), Json({{"ok", false}, {"msg", "未知接口"}}));
  // The path is one that exists for GET, so the 501 depends on the method alone. The requests go
  // through send() because it takes the method as text.
  for (const char* m : {"PUT", "DELETE", "OPTIONS", "PATCH"}) {
    httplib::Request req;
    req.method = m;
    req.path = "/api/me";
    auto r3 = c.send(req);
    ASSERT_TRUE(r3) << m;
    EXPECT_EQ(r3->status, 501) << m;
  }
}

// The base64 SHA-256 of the text between the first <tag> and </tag> of the page.
std::string inline_hash(const std::string& page, const std::string& tag) {
  // Looks for the bare tag without attributes. The page must write its tags that way, or the
  // function returns "missing", which matches no hash in the policy.
  const size_t open = page.find("<" + tag + ">");
  const size_t close = page.find("</" + tag + ">");
  if (open == std::string::npos || close == std::string::npos) return "missing";
  // tag.size() + 2 counts the angle brackets too: "<script>" is 6 + 2 = 8 characters. The text
  // must be cut exactly, since a browser hashes every blank and line end between the tags.
  const std::string inner = page.substr(open + tag.size() + 2, close - open - tag.size() - 2);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(inner.data()), inner.size());
  // The digest is raw bytes and may contain zeros, so the string is built with an explicit length.
  return test::b64(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Every reply, refusals included, carries the security headers; the policy
// names the served page's own script and style and nothing else inline.
TEST_F(Web, EveryReplyCarriesTheSecurityHeaders) {
  auto c = client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  // The page's policy is the yardstick: first its own content is checked, then each other reply
  // must carry the very same text.
  const std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'sha256-" + inline_hash(page->body, "script") + "'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("style-src 'sha256-" + inline_hash(page->body, "style") + "'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
  // Rules out 'unsafe-inline' and 'unsafe-eval' alike, as both contain the word.
  EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;

  const std::string token = login("op1", "pw-op");
  struct Case {
    const char* what;
    httplib::Result res;
  };
  // Connects to the right port but names another host in its Host header, so the reply comes from
  // the server's check of that header.
  httplib::Client other("127.0.0.1", port);
  other.set_default_headers({{"Host", "evil.example:" + std::to_string(port)}});
  httplib::Request put;
  put.method = "PUT";
  put.path = "/api/me";
  std::vector<Case> cases;
  cases.push_back({"page", c.Get("/index.html")});
  cases.push_back({"api", c.Get("/api/me", httplib::Headers{{"X-Token", token}})});
  cases.push_back({"need login", c.Get("/api/dash")});
  cases.push_back({"unknown", c.Get("/api/nothing")});
  cases.push_back({"login refused", c.Post("/api/login", R"({"u":"op1","p":"x"})", "application/json")});
  cases.push_back({"download refused", c.Get("/api/download?name=a.txt")});
  cases.push_back({"foreign host", other.Get("/")});
  cases.push_back({"method", c.send(put)});
  // By reference, because an httplib::Result owns its response and cannot be copied. The cases are
  // moved into the vector above for the same reason.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(k.res);
    EXPECT_EQ(k.res->get_header_value("Content-Security-Policy"), csp);
    EXPECT_EQ(k.res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(k.res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(k.res->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(k.res->get_header_value("Cache-Control"), "no-store");
  }
}

// Goes through the throttle's rules for one name: five failures give a 30 second wait, a further
// failure doubles it, a success clears the record, and old failures drop out.
TEST_F(Web, ThrottlingRefusesEvenTheRightPassword) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "wrong"}})["msg"], "用户名或密码错误");
  }
  // The password is right, but the wait is decided before it is looked at. A correct guess during
  // the wait therefore gives nothing away.
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}}),
            Json({{"ok", false}, {"msg", "尝试过于频繁，请 30 秒后再试"}}));
  // Other names are not affected, nor are unknown names told apart.
  EXPECT_EQ(post("/api/login", {{"u", "admin1"}, {"p", "pw-admin"}}).value("ok", false), true);
  // 30 - 20 leaves 10 seconds. The try refused above did not start the wait again.
  now += 20;
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}})["msg"], "尝试过于频繁，请 10 秒后再试");
  // After the wait a further failure doubles the wait.
  now += 11;
  // 20 + 11 = 31 seconds have passed, so the password is checked again. This sixth failure counts
  // at once and makes the next wait 60.
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "wrong"}})["msg"], "用户名或密码错误");
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}})["msg"], "尝试过于频繁，请 60 秒后再试");
  now += 61;
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}}).value("ok", false), true);
  // Success clears the record: five new failures are needed again.
  for (int i = 0; i < 4; ++i) post("/api/login", {{"u", "op1"}, {"p", "wrong"}});
  // Four failures stay below the limit of five. Had the earlier ones still counted, the first new
  // failure would already have started a wait.
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}}).value("ok", false), true);
  // Failures older than ten minutes do not count.
  for (int i = 0; i < 4; ++i) post("/api/login", {{"u", "nobody"}, {"p", "x"}});
  now += 601;
  // If the four old failures counted, this would be the fifth and the next try would be told to
  // wait. Both tries are still answered as plain wrong passwords.
  EXPECT_EQ(post("/api/login", {{"u", "nobody"}, {"p", "x"}})["msg"], "用户名或密码错误");
  EXPECT_EQ(post("/api/login", {{"u", "nobody"}, {"p", "x"}})["msg"], "用户名或密码错误");
}

// Parallel logins: the throttle decides before hashing, so a burst of wrong
// passwords of one name gets only the allowed number hashed; the wait never
// grows past a quarter of an hour; and at most two hashes run at once.
TEST_F(Web, ParallelLoginsAreThrottledBeforeHashing) {
  // One thread and one client per login. The vector has its full size before the first thread
  // starts, so each thread writes its own element and no lock is needed.
  auto burst = [&](const std::vector<std::pair<std::string, std::string>>& tries) {
    std::vector<std::string> msgs(tries.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < tries.size(); ++i) {
      // i is copied because the loop goes on changing it. The rest is taken by reference, which
      // holds because all threads are joined before burst returns.
      threads.emplace_back([&, i] {
        auto c = client();
        Json body = {{"u", tries[i].first}, {"p", tries[i].second}};
        auto res = c.Post("/api/login", body.dump(), "application/json");
        msgs[i] = res ? Json::parse(res->body, nullptr, false).value("msg", "") : "no reply";
      });
    }
    for (auto& t : threads) t.join();
    return msgs;
  };
  const std::string busy = "登录请求过多，请稍后再试";

  // Every try waits for a slot here, so exactly the allowed five are hashed.
  accounts->slot_wait_ms = 600000;
  std::vector<std::pair<std::string, std::string>> same(40, {"op1", "wrong"});
  std::vector<std::string> msgs = burst(same);
  // Forty tries for one name, five hashed. The throttle must count a try before its hash has
  // finished, or more of the parallel ones would slip through.
  EXPECT_EQ(accounts->hashes_checked(), 5u);
  EXPECT_LE(accounts->hashes_at_once(), 2);
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "用户名或密码错误"), 5);
  // The other 40 - 5 = 35 are told to wait. None gets the busy answer, since the slot wait set
  // above is too long to run out.
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "尝试过于频繁，请 30 秒后再试"), 35);

  // Each further failure after a wait doubles it, never past 900 seconds;
  // once the failures are older than the window, the right password works.
  int last = 30;
  std::vector<int> waits;
  for (int round = 0; round < 12; ++round) {
    // One second past the last wait, so the wrong password below is checked and counts as a new
    // failure.
    now += last + 1;
    EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "wrong"}})["msg"], "用户名或密码错误") << round;
    // The right password is used as a probe: it is refused with the current wait in the message,
    // or accepted once too few failures are left in the window.
    Json r = post("/api/login", {{"u", "op1"}, {"p", "pw-op"}});
    if (r.value("ok", false)) {
      // The success cleared the record, so no wait is left to step over in the next round.
      last = 0;
      waits.push_back(0);
      continue;
    }
    const std::string m = r.value("msg", "");
    ASSERT_EQ(m.rfind("尝试过于频繁，请 ", 0), 0u) << m;
    // atoi starts after the fixed prefix and stops at the blank, so "60 秒" gives 60.
    last = std::atoi(m.c_str() + std::string("尝试过于频繁，请 ").size());
    EXPECT_LE(last, 900) << m;
    waits.push_back(last);
  }
  ASSERT_GE(waits.size(), 4u);
  EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 4), (std::vector<int>{60, 120, 240, 480}));
  // After the waits of 60, 120, 240 and 480 the clock has moved 31 + 61 + 121 + 241 + 481 = 935
  // seconds since the burst. Only the failures at 454 and 935 are less than ten minutes old, so
  // the right password is accepted.
  EXPECT_NE(std::find(waits.begin(), waits.end(), 0), waits.end()) << "the failures aged out of the window";
  // 901 is one second more than the longest wait, so whatever wait the loop ended with is over.
  now += 901;
  EXPECT_EQ(post("/api/login", {{"u", "op1"}, {"p", "pw-op"}}).value("ok", false), true);

  // Many names at once: no name is throttled, yet no more than two hash at a time.
  std::vector<std::pair<std::string, std::string>> names;
  // Each name fails once, far below five, so only the limit on hash slots holds these logins back.
  for (int i = 0; i < 24; ++i) names.push_back({"name" + std::to_string(i), "wrong"});
  for (const std::string& m : burst(names)) EXPECT_TRUE(m == "用户名或密码错误" || m == busy) << m;
  EXPECT_LE(accounts->hashes_at_once(), 2);
}

// A login that cannot get a hash slot in time is answered without hashing.
TEST(WebAccounts, ALoginWithoutAFreeHashSlotIsRefusedUnhashed) {
  test::TempDir d;
  write_bytes((d.path() / "accounts.json").string(), test::accounts_bytes());
  AccountStore s(d.path() / "accounts.json");
  // No waiting at all: a login that finds both slots taken is turned away at once.
  s.slot_wait_ms = 0;
  std::vector<std::thread> threads;
  std::vector<std::string> msgs(12);
  for (size_t i = 0; i < msgs.size(); ++i) {
    // A different name each time keeps the per-name throttle out of the result. The last argument
    // is the time of the try, the same for all of them.
    threads.emplace_back([&, i] { msgs[i] = s.check("user" + std::to_string(i), "x", 1.7e9).msg; });
  }
  for (auto& t : threads) t.join();
  size_t busy = 0;
  for (const std::string& m : msgs) {
    if (m == "登录请求过多，请稍后再试") ++busy;
    else EXPECT_EQ(m, "用户名或密码错误");
  }
  // How many find a slot depends on how the threads run, so only the sum is fixed: each of the 12
  // is either hashed or turned away, never both.
  EXPECT_EQ(busy + s.hashes_checked(), msgs.size());
  EXPECT_LE(s.hashes_at_once(), 2);
}

// Tells three cases apart: another content type or broken JSON counts as an empty request, while
// valid JSON that is not an object is an error.
TEST_F(Web, BodiesThatAreNotJsonObjects) {
  auto c = client();
  // Right credentials, wrong content type: read as an empty request.
  auto res = c.Post("/api/login", R"({"u":"op1","p":"pw-op"})", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body).value("ok", true), false);
  const std::string token = login("op1", "pw-op");
  httplib::Headers h{{"X-Token", token}};
  // The body would be a good upload, but its content type is not JSON. The files are therefore
  // never seen and the reply is the one for an empty list.
  res = c.Post("/api/mon_upload", h, R"({"files":[{"name":"a.txt","content_b64":"MS8yIGE="}]})",
               "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body), Json({{"ok", false}, {"msg", "没有文件"}}));
  // Broken JSON gives the endpoint's own message for missing input, not a parse error.
  res = c.Post("/api/mon_adjust", h, "{not json", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body), Json({{"ok", false}, {"msg", "请先勾选文件"}}));
  // The charset after the type does not stop it from being JSON. The array parses, and that is why
  // this case ends in 500 and the one above does not.
  res = c.Post("/api/mon_adjust", h, "[1,2]", "application/json; charset=utf-8");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(Json::parse(res->body)["msg"], "服务器错误：请求内容应为 JSON 对象");
  // is_empty throws when the folder does not exist, so the check also needs upload_dir to name an
  // existing one.
  EXPECT_TRUE(fs::is_empty(api->upload_dir("op1")));
}

// Compares what the endpoints return with the generators called directly, so the web side cannot
// drift from the shared script code.
TEST_F(Web, TemplatesScriptsAndEquipment) {
  const std::string t = login("op1", "pw-op");
  Json r = get("/api/templates", t);
  ASSERT_EQ(r["templates"].size(), SCRIPT_TEMPLATES.size());
  EXPECT_EQ(r["templates"][0]["name"], SCRIPT_TEMPLATES[0].name);
  EXPECT_EQ(r["templates"][0]["params"].size(), SCRIPT_TEMPLATES[0].params.size());
  ASSERT_EQ(r["schemes"].size(), SCHEMES.size());
  EXPECT_EQ(r["schemes"][0], SCHEMES[0].to_json());

  // The first template with a parameter: a given value (even empty) wins, the rest keep defaults.
  size_t idx = 0;
  while (idx < SCRIPT_TEMPLATES.size() && SCRIPT_TEMPLATES[idx].params.size() < 2) ++idx;
  // The template found has at least two parameters: one to override and one that must keep its
  // default. Without such a template the rest would prove nothing.
  ASSERT_LT(idx, SCRIPT_TEMPLATES.size());
  const auto& tpl = SCRIPT_TEMPLATES[idx];
  // Built as the endpoint has to do it: all defaults first, then the given value on top. The empty
  // text must replace the default, and unknown_key must have no effect.
  ScriptParams want;
  for (const auto& p : tpl.params) want[p.key] = p.def;
  want[tpl.params[0].key] = "";
  Json params = {{tpl.params[0].key, ""}, {"unknown_key", "x"}};
  EXPECT_EQ(post("/api/gen_template", {{"index", idx}, {"params", params}}, t)["script"], generate_template(tpl, want));
  // A request without an index means the first template, and without parameters its defaults.
  EXPECT_EQ(post("/api/gen_template", Json::object(), t)["script"], generate_template(SCRIPT_TEMPLATES[0], {}));
  // One below the first index, one past the last, and a value that is no number. All three give
  // the same message instead of an error status.
  for (Json bad : {Json(-1), Json(SCRIPT_TEMPLATES.size()), Json("abc")}) {
    EXPECT_EQ(post("/api/gen_template", {{"index", bad}}, t), Json({{"ok", false}, {"msg", "模板不存在"}})) << bad;
  }

  EXPECT_EQ(post("/api/smart_script", {{"desc", "   "}}, t), Json({{"ok", false}, {"msg", "请描述需求"}}));
  DescScript d = generate_script_from_desc("做一个每日签到NPC");
  Json s = post("/api/smart_script", {{"desc", "做一个每日签到NPC"}}, t);
  EXPECT_EQ(s["script"], *d.script);
  EXPECT_EQ(s["note"], d.note);

  EXPECT_EQ(post("/api/equip_gen", {{"kind", "magic"}}, t), Json({{"ok", false}, {"msg", "未知装备类型"}}));
  Json rec = post("/api/equip_gen", {{"kind", "recycle"}, {"npc", "回收使者"},
                                     {"items", {{"屠龙", "1000", "10", "0", "0", "0", "", "0"}}}}, t);
  EXPECT_EQ(rec.value("ok", false), true) << rec.dump();
  EXPECT_NE(rec["script"].get<std::string>().find("屠龙"), std::string::npos);
  int status = 0;
  // The row has two fields, fewer than a compose row needs. The request fails as a whole with 500
  // and produces no half-made script.
  Json short_row = post("/api/equip_gen", {{"kind", "compose"}, {"items", {{"a", "b"}}}}, t, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(short_row["msg"].get<std::string>().rfind("服务器错误：", 0), 0u);

  // The third field of the first row is "x". Reading stops there, so the 5 behind it is ignored
  // and only 100 gold is shown. The second row is all zeros and reads as no reward.
  Json a = post("/api/equip_gen", {{"kind", "auto"}, {"npc", "小助手"}, {"reward", "CREDITPOINT"}, {"enabled", false},
                                   {"items", {{"屠龙", "100", "x", "5", "0", "0"}, {"裁决", "0", "0", "0", "0", "0"}}}}, t);
  const std::string script = a["script"];
  // Compares everything before [@main] as one text, so the order and the line ends of the header
  // are fixed too.
  EXPECT_EQ(script.substr(0, script.find("[@main]")),
            "; ============================================\n; 自动回收NPC：小助手\n"
            "; 最低品质：稀有，奖励类型：元宝，默认状态：已关闭\n; ============================================\n");
  EXPECT_NE(script.find("当前状态：已关闭\\\n"), std::string::npos);
  EXPECT_NE(script.find("已配置自动回收装备：2件\\\n"), std::string::npos);
  // The list stops at the first value that is not a whole number.
  EXPECT_NE(script.find("===== 自动回收装备清单 =====\n屠龙 → 100金币\\\n裁决 → 无奖励\\\n==========================\n\\\n"
                        "<返回/@main>\n\n[@exit]\n#ACT\nCLOSE"),
            std::string::npos);
  // The script ends with the E of CLOSE, without a line end after it.
  EXPECT_EQ(script.back(), 'E');
  // An explicit null turns the switch off; absent means on.
  EXPECT_NE(post("/api/equip_gen", {{"kind", "auto"}, {"enabled", nullptr}}, t)["script"].get<std::string>().find("已关闭"),
            std::string::npos);
  Json plain = post("/api/equip_gen", {{"kind", "auto"}}, t);
  EXPECT_NE(plain["script"].get<std::string>().find("; 自动回收NPC：NPC\n; 最低品质：稀有，奖励类型：金币，默认状态：已开启"),
            std::string::npos);
  // With no items the whole list section is left out, heading included.
  EXPECT_EQ(plain["script"].get<std::string>().find("自动回收装备清单"), std::string::npos);
}

// Each operator works on a separate item list, which starts from the built-in one and is kept in a
// file carrying the operator's name.
TEST_F(Web, ItemDatabaseIsTheOperators) {
  const std::string t = login("op1", "pw-op");
  Json first = get("/api/items", t);
  ASSERT_EQ(first["items"].size(), DEFAULT_ITEMS.size());
  Json added = post("/api/items_op", {{"op", "add"}, {"name", "网页新物品"}}, t);
  EXPECT_EQ(added["items"].back(), "网页新物品");
  // The names are parted by each kind of line end, and one line is blank. The blank and the name
  // already present are skipped, so 甲, 乙 and 丙 make 3.
  Json imp = post("/api/items_op", {{"op", "import"}, {"names", "甲物品\r\n乙物品\n\n网页新物品\r丙物品"}}, t);
  EXPECT_EQ(imp["added"], 3);
  // One added by hand and three imported give 4 more than the defaults.
  EXPECT_EQ(get("/api/items", t)["items"].size(), DEFAULT_ITEMS.size() + 4);
  // The same file the desktop and the command line use for this operator.
  EXPECT_EQ(ItemDB(home.path(), std::string("op1")).items().size(), DEFAULT_ITEMS.size() + 4);
  EXPECT_TRUE(fs::exists(home.path() / "items_op1.json"));
  // Another operator has their own list.
  EXPECT_EQ(get("/api/items", login("admin1", "pw-admin"))["items"].size(), DEFAULT_ITEMS.size());
  // An unknown operation is refused and the list stays as it was; the reset below then brings back
  // the default count.
  EXPECT_EQ(post("/api/items_op", {{"op", "drop"}}, t), Json({{"ok", false}, {"msg", "未知操作"}}));
  EXPECT_EQ(post("/api/items_op", {{"op", "reset"}}, t)["items"].size(), DEFAULT_ITEMS.size());
}

// The smallest tree the import accepts with ports, maps and NPC files. GatePort and ServerPort
// stand on the second and third lines, so the edits by line further down use 1 and 2.
void make_server_tree(const fs::path& root) {
  fs::create_directories(root / "Mir200" / "Envir" / "MonItems");
  write_bytes((root / "Mir200" / "Mir200.ini").string(), "[Server]\r\nGatePort=7000\r\nServerPort=5000\r\n");
  write_bytes((root / "Mir200" / "Envir" / "MapInfo.txt").string(), "[0 比奇省]\r\n[3 盟重省]\r\n");
  write_bytes((root / "Mir200" / "Envir" / "Npcs.txt").string(), "");
  write_bytes((root / "Mir200" / "Envir" / "Merchant.txt").string(), "");
}

// Goes from no version at all through import and edits to removal. The operator edits files, while
// import and removal need the administrator's token.
TEST_F(Web, VersionsPortsMapsAndNpcs) {
  const std::string t = login("op1", "pw-op");
  EXPECT_EQ(get("/api/versions", t), Json({{"ok", true}, {"versions", Json::array()}, {"current", nullptr}}));
  EXPECT_EQ(get("/api/ports", t), Json({{"ok", true}, {"ports", Json::array()}, {"info", "未选择版本"}}));
  // The bodies are empty, and still the answer is about the version: that check comes before the
  // fields are looked at.
  for (const char* p : {"/api/ports_save", "/api/map_add", "/api/npc_add"}) {
    EXPECT_EQ(post(p, Json::object(), t), Json({{"ok", false}, {"msg", "未选择版本"}})) << p;
  }
  const std::string admin = login("admin1", "pw-admin");
  EXPECT_EQ(post("/api/version_add", {{"path", (home.path() / "missing").string()}}, admin)["ok"], false);

  // The folder's name becomes the version's name, which select and remove use below.
  const fs::path root = home.path() / "servers" / "一区";
  make_server_tree(root);
  // Importing and removing are the administrators'; a folder without a
  // game-server folder is no version.
  const Json need_admin = {{"ok", false}, {"msg", "需要管理员权限"}};
  EXPECT_EQ(post("/api/version_add", {{"path", root.string()}}, t), need_admin);
  // Neither folder is a version: plain holds no game-server folder, and Envir lies inside Mir200.
  // The import wants the folder that contains Mir200.
  fs::create_directories(home.path() / "plain" / "sub");
  for (const fs::path& p : {home.path() / "plain", root / "Mir200" / "Envir"}) {
    EXPECT_EQ(post("/api/version_add", {{"path", p.string()}}, admin),
              Json({{"ok", false}, {"msg", "该目录中没有找到游戏服务端文件夹（如 Mir200），不能导入"}}))
        << p;
  }
  EXPECT_EQ(get("/api/versions", t)["versions"], Json::array());
  Json add = post("/api/version_add", {{"path", root.string()}}, admin);
  ASSERT_EQ(add.value("ok", false), true) << add.dump();
  EXPECT_EQ(add["ver"]["name"], "一区");
  EXPECT_FALSE(add["msg"].get<std::string>().empty());
  Json vs = get("/api/versions", t);
  ASSERT_EQ(vs["versions"].size(), 1u);
  EXPECT_EQ(vs["versions"][0]["path"], root.string());
  // The first import is selected by itself; no version_select was sent.
  EXPECT_EQ(vs["current"], "一区");

  Json ports = get("/api/ports", t);
  // A row is key, line, value and section. Lines count from 0, so GatePort on the second line
  // gives 1, and a client sends that number back when saving.
  EXPECT_EQ(ports["ports"], Json({{"GatePort", 1, "7000", "Server"}, {"ServerPort", 2, "5000", "Server"}}));
  const std::string cfg = (root / "Mir200" / "Mir200.ini").string();
  EXPECT_EQ(ports["info"], "版本：【一区】 " + add["ver"]["engine"].get<std::string>() + "\n路径：" + root.string() +
                               "\n配置文件：" + cfg + "\n地图文件：" + (root / "Mir200/Envir/MapInfo.txt").string() +
                               "\nNPC文件：" + (root / "Mir200/Envir/Npcs.txt").string() + "\n地图数量：2");

  // Bad values are refused before they reach the file.
  const std::string before = test::file_bytes(cfg);
  // Builds one edit. The line says where to write and the key guards it: both must fit the file as
  // it is now. value is Json so that texts and numbers can be sent.
  auto edit = [](size_t line, const char* key, Json value) {
    return Json{{"line", line}, {"key", key}, {"value", std::move(value)}};
  };
  // Not a number, below 1, above 65535, and a value with a line break, which would otherwise add a
  // line to the file.
  for (const char* bad : {"abc", "0", "70000", "70\r\n00"}) {
    Json r = post("/api/ports_save", {{"ports", Json::array({edit(1, "GatePort", bad)})}}, t);
    EXPECT_EQ(r["ok"], false) << bad;
    // One message for the one edit. lines stays empty because it lists only what was written.
    EXPECT_EQ(r["msgs"].size(), 1u);
    EXPECT_EQ(r["lines"], Json::array());
  }
  // An edit whose line does not hold its key, and bodies that are not edits by line.
  Json moved = post("/api/ports_save", {{"ports", Json::array({edit(2, "GatePort", "7100")})}}, t);
  EXPECT_EQ(moved["ok"], false);
  EXPECT_EQ(moved["msgs"], Json::array({"第 3 行已没有端口项 GatePort，未写入"}));
  // The first body maps names to values, which cannot say which of several equal keys is meant;
  // the second edit lacks its line. Both are refused.
  for (const Json& body : {Json{{"ports", {{"GatePort", "7100"}}}}, Json{{"ports", Json::array({Json{{"key", "GatePort"}}})}}}) {
    EXPECT_EQ(post("/api/ports_save", body, t)["ok"], false) << body;
  }
  EXPECT_EQ(test::file_bytes(cfg), before);
  Json saved =
      post("/api/ports_save", {{"ports", Json::array({edit(1, "GatePort", "7100"), edit(2, "ServerPort", 5100)})}}, t);
  EXPECT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(saved["msgs"].size(), 2u);
  EXPECT_EQ(saved["lines"], Json::array({1, 2}));
  // The value came once as text and once as a number, and both are written alike. The section line
  // and the CRLF ends are unchanged.
  EXPECT_EQ(test::file_bytes(cfg), "[Server]\r\nGatePort=7100\r\nServerPort=5100\r\n");

  EXPECT_EQ(post("/api/map_add", {{"id", "0"}, {"name", "重复"}}, t)["ok"], false);
  // The file holds one map per line, so a name with a line break would start a second entry.
  EXPECT_EQ(post("/api/map_add", {{"id", "5"}, {"name", "名\r\n字"}}, t)["ok"], false);
  Json map = post("/api/map_add", {{"id", "5"}, {"name", "苍月岛"}}, t);
  EXPECT_EQ(map["ok"], true) << map.dump();
  // Takes the text after the last line end. Two maps were there and one was added; the two refused
  // ones do not count.
  EXPECT_EQ(get("/api/ports", t)["info"].get<std::string>().substr(get("/api/ports", t)["info"].get<std::string>().rfind('\n') + 1),
            "地图数量：3");

  // The fields of an NPC line are parted by blanks, so a blank inside the name would shift all
  // that follow. Line breaks and a coordinate like "1a" are refused too.
  for (Json bad : {Json{{"name", "商\n人"}}, Json{{"name", "甲 乙"}}, Json{{"name", "老兵"}, {"x", "1a"}}}) {
    EXPECT_EQ(post("/api/npc_add", bad, t)["ok"], false) << bad;
  }
  EXPECT_EQ(test::file_bytes((root / "Mir200/Envir/Npcs.txt").string()), "");
  EXPECT_EQ(post("/api/npc_add", {{"name", "老兵"}, {"map", "3"}, {"x", "330"}, {"y", "330"}}, t)["ok"], true);
  // The type picks the file: this one goes to Merchant.txt, and without a type the NPC above went
  // to Npcs.txt. Map and coordinates may be left out.
  EXPECT_EQ(post("/api/npc_add", {{"name", "药店"}, {"type", "商人NPC"}}, t)["ok"], true);
  EXPECT_NE(test::file_bytes((root / "Mir200/Envir/Npcs.txt").string()).find("老兵"), std::string::npos);
  EXPECT_NE(test::file_bytes((root / "Mir200/Envir/Merchant.txt").string()).find("药店"), std::string::npos);

  // An unknown name is answered with ok, but the selection stays where it was. A client has to
  // read the current version again to see the effect.
  EXPECT_EQ(post("/api/version_select", {{"name", "不存在"}}, t), Json({{"ok", true}}));
  EXPECT_EQ(get("/api/versions", t)["current"], "一区");
  EXPECT_EQ(post("/api/version_del", {{"name", "一区"}}, t), need_admin);
  EXPECT_EQ(get("/api/versions", t)["versions"].size(), 1u);
  EXPECT_EQ(post("/api/version_del", {{"name", "一区"}}, admin),
            Json({{"ok", true}, {"msg", "已移除版本「一区」（版本文件未删除，仅移出清单）"}}));
  EXPECT_EQ(get("/api/versions", t)["versions"], Json::array());
}

// A copy of a real installation whose Config.ini holds GatePort in several
// sections: changing one of them writes that line and no other.
TEST_F(Web, OnePortLineOfARealConfigChangesAlone) {
  const fs::path real = fs::path(LZK_REALDATA) / "server_layout" / "mrzhqiang__randall-gee";
  if (!fs::is_directory(real)) GTEST_SKIP() << "no real data under " << LZK_REALDATA;
  const fs::path root = home.path() / "randall";
  fs::copy(real, root, fs::copy_options::recursive);
  // The real data is read-only; its copy must be writable.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  // Each entry is changed before the iterator steps on, so a folder is already open to its owner
  // when the walk goes into it. Folders need the execute bit for that, files do not.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write |
                                  (e.is_directory() ? fs::perms::owner_exec : fs::perms::none),
                    fs::perm_options::add);
  }
  const std::string admin = login("admin1", "pw-admin");
  ASSERT_EQ(post("/api/version_add", {{"path", root.string()}}, admin).value("ok", false), true);
  const std::string t = login("op1", "pw-op");
  Json ports = get("/api/ports", t)["ports"];
  std::vector<Json> gates;
  for (const Json& e : ports) {
    if (e[0] == "GatePort") gates.push_back(e);
  }
  ASSERT_GE(gates.size(), 3u) << ports.dump();
  std::set<std::string> sections;
  for (const Json& g : gates) sections.insert(g[3].get<std::string>());
  // As many sections as entries, so the line number sent below picks out one particular GatePort.
  EXPECT_EQ(sections.size(), gates.size()) << "one GatePort per section";

  const std::string cfg = (root / "Config.ini").string();
  const std::string before = test::file_bytes(cfg);
  const Json& second = gates[1];
  // The new value is derived from the old one, so it is sure to differ: 5000 would become 5023.
  const std::string fresh = std::to_string(std::stoi(second[2].get<std::string>()) + 23);
  Json r = post("/api/ports_save",
                {{"ports", Json::array({Json{{"line", second[1]}, {"key", "GatePort"}, {"value", fresh}}})}}, t);
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  EXPECT_EQ(r["lines"], Json::array({second[1]}));

  // Exactly one line differs, and it is that line with the new value.
  auto lines_of = [](const std::string& text) {
    // getline cuts at the line feed and leaves a carriage return in the text, so a changed line
    // ending counts as a difference as well.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const auto a = lines_of(before), b = lines_of(test::file_bytes(cfg));
  // Must stop the test on failure, because the loop below uses one index for both vectors.
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++differing;
    EXPECT_NE(b[i].find("GatePort=" + fresh), std::string::npos) << b[i];
  }
  EXPECT_EQ(differing, 1u);
  Json again = get("/api/ports", t)["ports"];
  size_t with_fresh = 0;
  // The comparison is worked out before the addition, so each match adds 1. A second entry with
  // the new value would mean that another line was written too.
  for (const Json& e : again) with_fresh += e[0] == "GatePort" && e[2] == fresh;
  EXPECT_EQ(with_fresh, 1u) << again.dump();
}

// Overrides kept in a file, standing in for the remote store in this run.
class FileTextStore : public TextStore {
 public:
  // Keeps one file for all names: read and write ignore their first argument. A missing file means
  // no overrides yet, while text that is not JSON makes read throw.
  explicit FileTextStore(fs::path p) : path_(std::move(p)) {}
  std::optional<Json> read(const std::string&) override {
    if (!fs::exists(path_)) return std::nullopt;
    return Json::parse(test::file_bytes(path_.string()));
  }
  void write(const std::string&, const Json& data) override { write_bytes(path_.string(), data.dump()); }

 private:
  fs::path path_;
};

TEST_F(Web, UiTextsNeedTheAdminRole) {
  // The manager is shared by the whole process. It is given its store here, before the first
  // request, and the last line of the test empties its overrides for the tests that follow.
  UITextManager::instance(std::make_shared<FileTextStore>(home.path() / "ui_text.json"));
  const std::string op = login("op1", "pw-op");
  const std::string admin = login("admin1", "pw-admin");
  Json items = get("/api/ui", op)["items"];
  ASSERT_EQ(items.size(), DEFAULT_UI_TEXT.size());
  // A row is key, text in use and default text. Index 1 therefore changes with a save, and index 2
  // does not.
  const std::string key = items[0][0];
  EXPECT_EQ(items[0][2], DEFAULT_UI_TEXT[0].second);

  EXPECT_EQ(post("/api/ui_save", {{"texts", {{key, "改过的文字"}}}}, op), Json({{"ok", false}, {"msg", "需要管理员权限"}}));
  EXPECT_EQ(post("/api/ui_reset", Json::object(), op), Json({{"ok", false}, {"msg", "需要管理员权限"}}));
  // The refused save must not have shown up in the text in use.
  EXPECT_EQ(get("/api/ui", op)["items"][0][1], DEFAULT_UI_TEXT[0].second);

  EXPECT_EQ(post("/api/ui_save", {{"texts", {{key, "改过的文字"}}}}, admin), Json({{"ok", true}, {"msg", "已保存并在线生效"}}));
  EXPECT_EQ(get("/api/ui", op)["items"][0][1], "改过的文字");
  // The server runs in this process, so the saved text is at once visible through the shared
  // manager, and the check below finds it in the file as well.
  EXPECT_EQ(UITextManager::instance().get(key), "改过的文字");
  EXPECT_EQ(Json::parse(test::file_bytes((home.path() / "ui_text.json").string()))[key], "改过的文字");
  // An account removed ends its sessions at once; added again as an
  // operator, it may log in but not change the texts.
  ASSERT_TRUE(accounts->remove("admin1").ok);
  EXPECT_EQ(post("/api/ui_reset", Json::object(), admin), Json({{"need_login", true}, {"msg", "登录已过期，请重新登录"}}));
  // The same name and password come back, but the old token must not. Sessions end with the
  // account and are not revived by a new one of that name.
  ASSERT_TRUE(accounts->add("admin1", "pw-admin", false).ok);
  EXPECT_EQ(post("/api/ui_reset", Json::object(), admin)["msg"], "登录已过期，请重新登录");
  // With a fresh login the session is valid, so now the missing role is the reason, not the token.
  EXPECT_EQ(post("/api/ui_reset", Json::object(), login("admin1", "pw-admin"))["msg"], "需要管理员权限");
  EXPECT_EQ(get("/api/ui", op)["items"][0][1], "改过的文字");
  ASSERT_TRUE(accounts->remove("admin1").ok);
  ASSERT_TRUE(accounts->add("admin1", "pw-admin", true).ok);
  EXPECT_EQ(post("/api/ui_reset", Json::object(), login("admin1", "pw-admin")), Json({{"ok", true}}));
  EXPECT_EQ(get("/api/ui", op)["items"][0][1], DEFAULT_UI_TEXT[0].second);
  UITextManager::instance().set_custom({});
}

// The server list over the web: per-operator records, passwords masked in
// replies and protected on disk, the TCP probe and an FTP upload to a real
// server on loopback.
TEST_F(Web, ServerListProbeAndFtpUpload) {
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  // A password with Chinese characters also tests how the text is carried through the record, the
  // protection on disk and the FTP login.
  test::FtpServer ftp(home.path() / "ftp", {"--user", "ftpuser", "--password", "ftp秘密"});
  const std::string t = login("op1", "pw-op");
  // Hides the fixture's port inside this test: here it is the FTP server's number as text. post,
  // get and login still use the fixture's own.
  const std::string port = std::to_string(ftp.port());
  EXPECT_EQ(get("/api/servers", t), Json({{"ok", true}, {"servers", Json::array()}}));
  Json add = post("/api/server_add", {{"name", "一区"}, {"ip", "127.0.0.1"}, {"port", port}, {"user", "ftpuser"},
                                      {"pw", "ftp秘密"}, {"note", "<b>备注</b>"}}, t);
  EXPECT_EQ(add, Json({{"ok", true}, {"msg", "已保存服务器（仅本人可见）"}}));
  // The name is different, but address and port together decide whether two records are the same
  // server.
  EXPECT_EQ(post("/api/server_add", {{"name", "重复"}, {"ip", "127.0.0.1"}, {"port", port}}, t),
            Json({{"ok", false}, {"msg", "相同 IP:端口 的服务器已存在"}}));
  Json list = get("/api/servers", t)["servers"];
  ASSERT_EQ(list.size(), 1u);
  // Six dots for a password of five characters, so the mask does not give its length away.
  EXPECT_EQ(list[0]["pw"], "●●●●●●");
  // The note comes back as it was typed, tags included. Whatever displays it has to escape it.
  EXPECT_EQ(list[0]["note"], "<b>备注</b>");
  EXPECT_EQ(test::file_bytes((home.path() / "servers.json").string()).find("秘密"), std::string::npos);

  EXPECT_EQ(post("/api/server_test", {{"index", 0}}, t), Json({{"ok", true}, {"msg", "连接成功：127.0.0.1:" + port}}));
  // A number outside the list is an ordinary refusal; something that is no number, as below, is a
  // malformed request and gives 400.
  EXPECT_EQ(post("/api/server_test", {{"index", 5}}, t), Json({{"ok", false}, {"msg", "服务器不存在"}}));
  int status = 0;
  EXPECT_EQ(post("/api/server_test", {{"index", "x"}}, t, &status), Json({{"ok", false}, {"msg", "参数格式错误：index"}}));
  EXPECT_EQ(status, 400);

  // Several forms are tidied at once: the index may be text, the file name loses its folder part,
  // and the remote path loses its blanks and gets forward slashes.
  Json up = post("/api/ftp_upload", {{"index", "0"}, {"name", "..\\鸡.txt"}, {"content_b64", "MS8yIOmHkQ=="},
                                     {"remote_path", " \\MonItems\\新区 "}}, t);
  EXPECT_EQ(up, Json({{"ok", true}, {"msg", "已上传 鸡.txt → /MonItems/新区"}}));
  // The test never makes MonItems/新区, so the upload has to create the folders on the way.
  EXPECT_EQ(test::file_bytes((home.path() / "ftp/MonItems/新区/鸡.txt").string()), "1/2 \xe9\x87\x91");
  EXPECT_EQ(post("/api/ftp_upload", {{"name", "a.txt"}}, t), Json({{"ok", false}, {"msg", "请先选择服务器"}}));
  // CON is a reserved device name on Windows and cannot be used as a file name there.
  EXPECT_EQ(post("/api/ftp_upload", {{"index", 0}, {"name", "CON"}}, t)["msg"], "文件名不合法：CON");

  // Another operator has a list of its own.
  const std::string admin = login("admin1", "pw-admin");
  EXPECT_EQ(get("/api/servers", admin)["servers"], Json::array());
  // The request names the record as well as its place in the list. Sent a second time it finds
  // nothing, instead of deleting whatever has moved up to index 0.
  const Json row = {{"index", 0}, {"name", "一区"}, {"ip", "127.0.0.1"}, {"port", port}};
  EXPECT_EQ(post("/api/server_del", row, t), Json({{"ok", true}, {"msg", "已删除服务器：一区"}}));
  EXPECT_EQ(post("/api/server_del", row, t), Json({{"ok", false}, {"msg", "服务器不存在"}}));
  EXPECT_EQ(post("/api/server_add", Json::object()), Json({{"need_login", true}, {"msg", "未登录"}}));
  ::unsetenv("XDG_CONFIG_HOME");
}

// The server list never waits on the store: while the store accepts
// connections and says nothing, /api/servers answers at once from the local
// copy and says so; the refresh goes on in the background, and once the store
// answers again a later request shows the store's list merged with the
// change made here meanwhile.
TEST_F(Web, ServerListAnswersFromTheLocalCopyWhileTheStoreIsSilent) {
  using Clock = std::chrono::steady_clock;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  write_bytes((home.path() / "servers.json").string(), R"({"op1":[{"id":"s1","name":"本地区","ip":"10.0.0.1"}]})");
  // Held by pointer so that it can be destroyed in the middle of the test. That frees the port for
  // the FTP server started later.
  auto silent = std::make_unique<test::SilentServer>(false);
  const int store_port = silent->port();
  RemoteSettings rs;
  rs.endpoint.host = "127.0.0.1";
  rs.endpoint.port = store_port;
  rs.endpoint.user = "op";
  rs.endpoint.pass = "secret";
  rs.dir = "/store";
  // Set for the whole process, so it has to be cleared at the end or later tests would talk to a
  // port that is gone.
  set_process_store(std::make_shared<RemoteStore>(rs));
  const std::string t = login("op1", "pw-op");
  // Sorted, so the comparisons do not depend on the order in which the merge puts the records.
  auto names_of = [](const Json& reply) {
    std::vector<std::string> out;
    for (const auto& r : reply.value("servers", Json::array())) out.push_back(r.value("name", ""));
    std::sort(out.begin(), out.end());
    return out;
  };
  // Three requests in a row, as the first one starts the refresh and the others arrive while it
  // hangs.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto started = Clock::now();
    Json r = get("/api/servers", t);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 3.0);
    EXPECT_EQ(names_of(r), std::vector<std::string>{"本地区"});
    EXPECT_NE(r.value("msg", "").find("本地副本"), std::string::npos) << r.dump();
  }
  // One refresh at a time: the later requests did not start another.
  EXPECT_EQ(silent->accepted(), 1);

  // A change made while the store cannot be reached waits in the pending list.
  RemoteSettings closed = rs;
  // Nothing listens on this port, so the connection is refused quickly, whereas the silent server
  // would hold it open.
  closed.endpoint.port = test::free_port();
  // Uses the same servers.json as the web server, so the change waits where the background refresh
  // will find it.
  ServerBook offline("op1", std::make_shared<RemoteStore>(closed), home.path() / "servers.json", user_secret_box());
  Result added = offline.update([](std::vector<ServerRecord>& list) {
    ServerRecord r;
    r.name = "离线区";
    r.ip = "10.0.0.5";
    list.push_back(r);
    return Result::done();
  });
  // Not ok because the store was not reached. The change is kept all the same, as the merged list
  // shows later.
  EXPECT_FALSE(added.ok);

  // The store answers again, on the same port, with a list of its own.
  silent.reset();
  // ftp is the root that the FTP server serves, so ftp/store is the "/store" from the settings
  // above.
  fs::create_directories(home.path() / "ftp/store");
  write_bytes((home.path() / "ftp/store/servers.json").string(),
              R"({"op1":[{"id":"s9","name":"远程区","ip":"10.0.0.9"}],"别人":[{"id":"x1","name":"别人的区"}]})");
  // Must come after the silent server is gone, since both use the same port.
  test::FtpServer ftp(home.path() / "ftp", {"--port", std::to_string(store_port)});
  // 本地区 is missing on purpose: it was only in the local copy, and the store's list does not have
  // it. 离线区 survives because it was recorded as a pending change.
  const std::vector<std::string> merged = {"离线区", "远程区"};
  Json last;
  // Polls for up to 40 seconds, since a refresh already hanging has to end first. It stops only
  // when the names fit and the notice about the local copy is gone.
  for (auto until = Clock::now() + std::chrono::seconds(40); Clock::now() < until;) {
    last = get("/api/servers", t);
    if (names_of(last) == merged && !last.contains("msg")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(names_of(last), merged) << last.dump();
  EXPECT_FALSE(last.contains("msg")) << last.dump();
  Json doc = Json::parse(test::file_bytes((home.path() / "ftp/store/servers.json").string()));
  EXPECT_EQ(doc["op1"].size(), 2u) << doc.dump();
  // The store's file holds all operators. Writing op1's list back must leave the others' entries
  // in place.
  EXPECT_EQ(doc["别人"][0]["name"], "别人的区");
  // The background work uses the store and the files of this test, so it is stopped before the
  // store is cleared and the folders go away.
  stop_server_list_refreshes();
  set_process_store(nullptr);
  ::unsetenv("XDG_CONFIG_HOME");
}

// Adds and deletes do not queue behind each other while the store is
// silent: each waits out its own bounded call, not the one before it too, and
// every change is kept in the local copy.
TEST_F(Web, ServerChangesDoNotWaitForEachOtherOnASilentStore) {
  using Clock = std::chrono::steady_clock;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  test::SilentServer silent(false);
  RemoteSettings rs;
  rs.endpoint.host = "127.0.0.1";
  rs.endpoint.port = silent.port();
  rs.endpoint.user = "op";
  rs.endpoint.pass = "secret";
  rs.dir = "/store";
  set_process_store(std::make_shared<RemoteStore>(rs));
  ASSERT_TRUE(accounts->add("op2", "pw-op", false).ok);
  const std::string t1 = login("op1", "pw-op");
  const std::string t2 = login("op2", "pw-op");
  // Input and result of one request together. Its thread fills in reply and took, and they are
  // read after the join.
  struct Call {
    std::string token, name, ip;
    Json reply;
    double took = 0;
  };
  // Two changes by one operator and one by another, so waiting behind the same list and waiting
  // behind the whole store would both show.
  std::vector<Call> calls = {{t1, "一区", "10.0.0.1", {}, 0}, {t1, "二区", "10.0.0.2", {}, 0},
                             {t2, "三区", "10.0.0.3", {}, 0}};
  std::vector<std::thread> threads;
  for (auto& c : calls) {
    // The reference stays good because calls does not grow after this point. this is needed for
    // post.
    threads.emplace_back([&c, this] {
      auto started = Clock::now();
      c.reply = post("/api/server_add", {{"name", c.name}, {"ip", c.ip}, {"port", "7000"}}, c.token);
      c.took = std::chrono::duration<double>(Clock::now() - started).count();
    });
    // The pause lets each request reach the store while the one before still waits there, which is
    // the overlap to be tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  for (auto& th : threads) th.join();
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // One call limit each (the client gives up at 30 s; two in a row would not fit).
    EXPECT_LT(c.took, STORE_CALL_LIMIT_S + 6.0);
    // Unlike the failed update in the test above, the reply is ok: the change is saved locally,
    // and the message adds that it is not synchronised yet.
    EXPECT_EQ(c.reply.value("ok", false), true) << c.reply.dump();
    EXPECT_NE(c.reply.value("msg", "").find("尚未同步"), std::string::npos) << c.reply.dump();
  }
  Json local = Json::parse(test::file_bytes((home.path() / "servers.json").string()));
  std::vector<std::string> names;
  for (const auto* op : {"op1", "op2"}) {
    // Opened without a store, so the names can only come from the local file.
    ServerListLoad l = ServerBook(op, nullptr, home.path() / "servers.json", user_secret_box()).load_local();
    for (const auto& r : l.servers) names.push_back(r.name);
  }
  std::sort(names.begin(), names.end());
  // Sorting goes by bytes, not by meaning: 一 is U+4E00, 三 is U+4E09 and 二 is U+4E8C, so three
  // comes before two.
  EXPECT_EQ(names, (std::vector<std::string>{"一区", "三区", "二区"})) << local.dump();
  stop_server_list_refreshes();
  set_process_store(nullptr);
  ::unsetenv("XDG_CONFIG_HOME");
}

// A record made in the desktop edition or on the command line uploads with
// its own FTP login, not its remote-desktop one; without an FTP login the
// reply says which part is missing.
TEST_F(Web, FtpUploadOfADesktopRecordUsesItsFtpLogin) {
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  test::FtpServer ftp(home.path() / "ftp", {"--user", "ftpuser", "--password", "ftp秘密"});
  ServerBook book("op1", nullptr, home.path() / "servers.json", user_secret_box());
  ServerRecord full;
  full.name = "桌面区";
  full.ip = "127.0.0.1";
  // Port and user belong to the remote desktop. If the upload used them instead of the ftp_
  // fields, it would miss the FTP server or fail to log in.
  full.port = "3389";
  full.user = "administrator";
  full.ftp_port = std::to_string(ftp.port());
  full.ftp_user = "ftpuser";
  // Passwords go in through the book, which protects them under the named field, and are not
  // assigned to the record directly.
  book.set_password(full, "pass", "远程桌面密码");
  book.set_password(full, "ftp_pass", "ftp秘密");
  ServerRecord no_pass = full;
  // The copy must not share an identity with the record it was made from.
  no_pass.id.clear();
  no_pass.name = "缺密码";
  no_pass.ftp_pass.clear();
  // Copied from the record without a password, so it lacks both parts and the message has to name
  // both.
  ServerRecord no_ftp = no_pass;
  no_ftp.name = "无FTP";
  no_ftp.ftp_user.clear();
  // The order here fixes the indexes 0, 1 and 2 used in the uploads below.
  ASSERT_TRUE(book.save({full, no_pass, no_ftp}).ok);
  const std::string t = login("op1", "pw-op");
  Json up = post("/api/ftp_upload", {{"index", 0}, {"name", "a.txt"}, {"content_b64", "QQ=="}, {"remote_path", "m"}}, t);
  EXPECT_EQ(up, Json({{"ok", true}, {"msg", "已上传 a.txt → m"}}));
  EXPECT_EQ(test::file_bytes((home.path() / "ftp/m/a.txt").string()), "A");
  EXPECT_EQ(post("/api/ftp_upload", {{"index", 1}, {"name", "a.txt"}}, t),
            Json({{"ok", false}, {"msg", "FTP上传失败：该服务器没有填写 FTP 密码，请在服务器管理中填写"}}));
  EXPECT_EQ(post("/api/ftp_upload", {{"index", 2}, {"name", "a.txt"}}, t),
            Json({{"ok", false}, {"msg", "FTP上传失败：该服务器没有填写 FTP 账号和 FTP 密码，请在服务器管理中填写"}}));
  ::unsetenv("XDG_CONFIG_HOME");
}

// Takes one account from creation to removal and then damages the file. The store is used
// directly, without the web server.
TEST(WebAccounts, NamesPasswordsAndFile) {
  test::TempDir d;
  AccountStore s(d.path() / "accounts.json");
  // No file yet: that is a valid, empty list, unlike the file that does not parse at the end.
  EXPECT_TRUE(s.list().ok);
  EXPECT_TRUE(s.list().accounts.empty());
  // A user name becomes part of file names such as items_op1.json, so path parts, device names,
  // leading dots or blanks and line breaks are refused.
  for (const char* bad : {"", "..", "a/b", "CON", "a:b", ".hidden", " lead", "x\ny"}) {
    EXPECT_FALSE(s.add(bad, "pw", false).ok) << bad;
  }
  EXPECT_FALSE(s.add("ok", "", false).ok);
  ASSERT_TRUE(s.add("ok", "pw1", false).ok);
  // Adding an existing name must not work as a way to set a new password; that is what passwd is
  // for.
  EXPECT_FALSE(s.add("ok", "pw2", false).ok);
  // Reads the raw file: the password itself must not appear, only its argon2id hash.
  const std::string text = test::file_bytes((d.path() / "accounts.json").string());
  EXPECT_EQ(text.find("pw1"), std::string::npos);
  EXPECT_NE(text.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(fs::status(d.path() / "accounts.json").permissions() & fs::perms::others_read, fs::perms::none);
  EXPECT_TRUE(s.check("ok", "pw1", 0).ok);
  ASSERT_TRUE(s.passwd("ok", "pw2").ok);
  // After the change the old password fails and the new one works. One failure is far from the
  // five that would start a wait, so the next check is not throttled.
  EXPECT_FALSE(s.check("ok", "pw1", 0).ok);
  EXPECT_TRUE(s.check("ok", "pw2", 0).ok);
  EXPECT_FALSE(s.is_admin("ok"));
  ASSERT_TRUE(s.remove("ok").ok);
  EXPECT_FALSE(s.remove("ok").ok);
  EXPECT_FALSE(s.check("ok", "pw2", 0).ok);
  // A file that does not parse is an error, never an empty list.
  write_bytes((d.path() / "accounts.json").string(), "{broken");
  EXPECT_FALSE(s.list().ok);
  // An add saves the whole list. Carried out on a file that could not be read, it would replace
  // all the existing accounts with the new one.
  EXPECT_FALSE(s.add("new", "pw", true).ok);
  EXPECT_EQ(test::file_bytes((d.path() / "accounts.json").string()), "{broken");
}

}  // namespace
}  // namespace lzk
