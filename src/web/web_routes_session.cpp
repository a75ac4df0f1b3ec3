// The page itself, logging in and out, and who is logged in.
#include <nlohmann/json.hpp>

#include "base/unicode_text.h"
#include "web/web_helpers.h"
#include "web/web_page.h"
#include "web/web_routes.h"

namespace lzk {

namespace {

WebReply page(const RouteCall&) {
  WebReply r;
  r.content_type = "text/html; charset=utf-8";
  r.body = std::string(web_page());
  return r;
}

Json login(const RouteCall& c) {
  if (!c.body.is_object()) throw WebFailure("请求内容应为 JSON 对象");
  std::string u(trim(text_of(c.body, "u")));
  std::string pw = text_of(c.body, "p");
  LoginCheck check = c.ctx.accounts->check(u, pw, c.now);
  if (!check.ok) return refusal(check.msg);
  Json j = ok_obj();
  j["token"] = c.ctx.sessions.open(check.name, check.gen, c.now);
  j["user"] = Json::object({{"username", check.name}});
  return j;
}

// Always ok: a token that is unknown or already gone ends nothing.
Json logout(const RouteCall& c) {
  c.ctx.sessions.close(c.req.token);
  return ok_obj();
}

Json me(const RouteCall& c) {
  Json j = ok_obj();
  j["user"] = Json::object({{"username", c.op}});
  return j;
}

}  // namespace

void add_session_routes(std::vector<Route>& routes) {
  for (const char* p : {"/", "/index.html", "/web"}) routes.push_back(get_route(p, Access::Public, page));
  routes.push_back(post_route("/api/login", Access::Public, login));
  routes.push_back(post_route("/api/logout", Access::Public, logout));
  routes.push_back(get_json_route("/api/me", Access::Login, me, NoSession::NeedLoginWithMsg));
}

}  // namespace lzk
