/*
 * Turns one web request into one reply. handle() reads the clock once and passes the request to
 * dispatch(), which looks up the route, parses a JSON body, checks the session and the account
 * behind it, tests for admin rights and only then runs the route's handler. Handlers and checks
 * may throw, and the exception type picks the reply. The route table is built on first use from
 * the lists each area adds, and PathLocks hands out one mutex per file path.
 */
#include "web/web_api.h"

#include <sodium.h>

#include <chrono>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "base/json_io.h"
#include "base/platform.h"
#include "base/unicode_text.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace fs = std::filesystem;

namespace lzk {

namespace {

// Parameters and letter case do not matter: "Application/JSON; charset=utf-8" is accepted.
bool is_json_type(std::string_view ct) {
  std::string t(trim(ct.substr(0, ct.find(';'))));
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t == "application/json";
}

const Route* find_route(std::string_view method, std::string_view path) {
  for (const Route& r : web_routes()) {
    if (r.method == method && r.path == path) return &r;
  }
  return nullptr;
}

WebReply need_login(NoSession how, const std::string& msg) {
  if (how == NoSession::Forbidden) return text_reply(403, "forbidden");
  Json j = Json::object();
  j["need_login"] = true;
  if (how == NoSession::NeedLoginWithMsg) j["msg"] = msg;
  return json_reply(j);
}

}  // namespace

std::string RouteCall::query(const char* key) const {
  auto it = req.query.find(key);
  return it == req.query.end() ? std::string() : it->second;
}

Route get_route(std::string_view path, Access access, ReplyHandler handler, NoSession no_session) {
  return Route{"GET", path, access, no_session, handler};
}

Route get_json_route(std::string_view path, Access access, JsonHandler handler, NoSession no_session) {
  return Route{"GET", path, access, no_session, [handler](const RouteCall& c) { return json_reply(handler(c)); }};
}

// The no-session answer is fixed to the one dispatch() gives for an unknown POST path, so the two
// cannot be told apart without a login.
Route post_route(std::string_view path, Access access, JsonHandler handler) {
  return Route{"POST", path, access, NoSession::NeedLoginWithMsg,
               [handler](const RouteCall& c) { return json_reply(handler(c)); }};
}

// find_route() returns the first match, so a second entry for the same method and path would never
// be reached; the table refuses to build instead.
const std::vector<Route>& web_routes() {
  static const std::vector<Route> routes = [] {
    std::vector<Route> all;
    add_session_routes(all);
    add_drops_routes(all);
    add_versions_routes(all);
    add_scripts_routes(all);
    add_items_routes(all);
    add_ui_routes(all);
    add_server_routes(all);
    for (size_t i = 0; i < all.size(); ++i) {
      for (size_t k = 0; k < i; ++k) {
        if (all[k].method == all[i].method && all[k].path == all[i].path) {
          throw std::logic_error("route listed twice: " + std::string(all[i].path));
        }
      }
    }
    return all;
  }();
  return routes;
}

// The table holds weak references, so callers must keep the returned pointer for as long as they
// use the mutex. Paths are normalised as text only: "a/./b" and "a/b" share a lock, but links are
// not resolved. The new mutex is stored before the sweep and is still owned here, so the sweep
// cannot drop it.
std::shared_ptr<std::mutex> PathLocks::lock_for(const fs::path& path) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = platform::path_to_utf8(path.lexically_normal());
  auto& slot = locks_[key];
  if (auto m = slot.lock()) return m;
  auto m = std::make_shared<std::mutex>();
  slot = m;
  if (locks_.size() > 4096) {
    for (auto it = locks_.begin(); it != locks_.end();) it = it->second.expired() ? locks_.erase(it) : std::next(it);
  }
  return m;
}

struct WebApi::Impl {
  Impl(fs::path base, std::shared_ptr<AccountStore> accounts, const std::atomic<double>* max_age)
      : ctx(std::move(base), std::move(accounts), max_age) {}

  WebContext ctx;

  WebReply dispatch(const WebRequest& req, double now) {
    const Route* route = find_route(req.method, req.path);
    const bool post = req.method == "POST";
    Json body = Json::object();
    // A body nested deeper than any request of the page is refused unread.
    const bool too_deep = post && is_json_type(req.content_type) && !json_within_depth(req.body);
    // Parsing does not throw; a body that is not valid JSON leaves the empty object in place, and
    // the handler sees a request without fields.
    if (post && is_json_type(req.content_type) && !req.body.empty() && !too_deep) {
      Json parsed = Json::parse(req.body, nullptr, false);
      if (!parsed.is_discarded()) body = std::move(parsed);
    }
    // A GET of a path the table lacks is refused at once; a POST only once
    // the session is known, so that without one every POST reads alike.
    if (!route && !post) return json_reply(refusal("未知接口"), 404);
    std::string op;
    if (!route || route->access != Access::Public) {
      std::string msg;
      auto who = ctx.sessions.find(req.token, now, msg);
      // A password change or removal of the account (also by the accounts
      // verb of another process) ends its sessions.
      if (who && ctx.accounts->generation(who->op) != who->gen) {
        // A removed account has no generation, and an empty optional differs from every number, so
        // it lands here just as a changed password does.
        ctx.sessions.close(req.token);
        who.reset();
        msg = EXPIRED;
      }
      if (!who) return need_login(route ? route->no_session : NoSession::NeedLoginWithMsg, msg);
      op = who->op;
      if (post && !body.is_object()) throw WebFailure("请求内容应为 JSON 对象");
      if (!route) return json_reply(refusal("未知接口"), 404);
      // The role comes from the accounts file, not from the session, so losing admin rights takes
      // effect on the next request.
      if (route->access == Access::Admin && !ctx.accounts->is_admin(op)) return json_reply(refusal("需要管理员权限"));
    }
    if (too_deep) return json_reply(refusal(std::string("请求内容不符合要求（") + JSON_TOO_DEEP + "）"), 400);
    try {
      // route cannot be null here: an unknown GET and an unknown POST have both returned above. op
      // is empty for public routes.
      return route->handler(RouteCall{ctx, req, body, op, now});
    } catch (const BadName& b) {
      return json_reply(refusal("文件名不合法：" + b.name));
    } catch (const BadField& f) {
      return json_reply(refusal(f.name.empty() ? std::string("参数格式错误") : "参数格式错误：" + f.name), 400);
    }
  }
};

WebApi::WebApi(fs::path base, std::shared_ptr<AccountStore> accounts) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
  impl_ = std::make_unique<Impl>(std::move(base), std::move(accounts), &listing_max_age);
  // Seconds since the epoch, with fractions. One reading serves the whole request, so its time
  // checks agree with each other.
  clock = [] {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
  };
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
WebApi::~WebApi() = default;

fs::path WebApi::upload_dir(const std::string& op) const { return impl_->ctx.uploads.folder(op); }

size_t WebApi::session_count() const { return impl_->ctx.sessions.count(); }

// The handler for std::exception has to stay last, since it would also catch the JSON errors,
// whose text is meant to reach the client.
WebReply WebApi::handle(const WebRequest& req) {
  const double now = clock();
  try {
    if (req.method != "GET" && req.method != "POST") return text_reply(501, "not implemented");
    return impl_->dispatch(req, now);
  } catch (const WebFailure& e) {
    return json_reply(refusal(std::string("服务器错误：") + e.what()), 500);
  } catch (const Json::exception& e) {
    return json_reply(refusal(std::string("服务器错误：请求内容不符合要求（") + e.what() + "）"), 500);
  } catch (const std::exception&) {
    // Other failures may carry paths of this machine: name the kind only.
    return json_reply(refusal("服务器错误：内部错误"), 500);
  }
}

}  // namespace lzk
