// The route table of the web edition. Each route names its method, its path,
// who may call it and its handler; WebApi::handle finds the route and does
// the checks the table asks for (session, admin role) before the handler
// runs, so a handler never checks them itself.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "web/web_accounts.h"
#include "web/web_api.h"
#include "web/web_sessions.h"
#include "web/web_uploads.h"

namespace lzk {

// The state a WebApi shares with its handlers.
struct WebContext {
  WebContext(std::filesystem::path base_dir, std::shared_ptr<AccountStore> account_store,
             const std::atomic<double>* listing_max_age)
      : base(std::move(base_dir)), accounts(std::move(account_store)), uploads(base, listing_max_age) {}

  std::filesystem::path base;
  std::shared_ptr<AccountStore> accounts;
  WebSessions sessions;
  UploadFolders uploads;
  PathLocks locks;
};

enum class Access {
  Public,  // anyone
  Login,   // a valid session
  Admin,   // a valid session of an account with the admin role
};

// How a GET route answers a request without a valid session. POST routes
// (and POSTs to unknown paths) always answer {"need_login", "msg"}.
enum class NoSession {
  NeedLogin,         // {"need_login": true}
  NeedLoginWithMsg,  // {"need_login": true, "msg": why}
  Forbidden,         // 403, "forbidden" as plain text (downloads)
};

// What a handler gets: the request, its JSON object (POST; an empty object
// for GET) and the operator of the session ("" on public routes).
struct RouteCall {
  WebContext& ctx;
  const WebRequest& req;
  const Json& body;
  const std::string& op;
  double now;

  // A query parameter ("" when absent).
  std::string query(const char* key) const;
};

struct Route {
  std::string_view method;  // "GET" or "POST"
  std::string_view path;
  Access access = Access::Login;
  NoSession no_session = NoSession::NeedLoginWithMsg;
  std::function<WebReply(const RouteCall&)> handler;
};

using ReplyHandler = WebReply (*)(const RouteCall&);
using JsonHandler = Json (*)(const RouteCall&);

// A GET route whose handler makes the whole reply.
Route get_route(std::string_view path, Access access, ReplyHandler handler,
                NoSession no_session = NoSession::NeedLogin);
// A GET or POST route answered with the handler's object as a 200 JSON reply.
Route get_json_route(std::string_view path, Access access, JsonHandler handler,
                     NoSession no_session = NoSession::NeedLogin);
Route post_route(std::string_view path, Access access, JsonHandler handler);

// Every route of the web edition, each (method, path) once.
const std::vector<Route>& web_routes();

// The routes of each area, in the files of that area.
void add_session_routes(std::vector<Route>& routes);  // the page, login, logout, me
void add_drops_routes(std::vector<Route>& routes);    // the upload folder
void add_versions_routes(std::vector<Route>& routes);
void add_scripts_routes(std::vector<Route>& routes);  // templates, descriptions, equipment
void add_items_routes(std::vector<Route>& routes);
void add_ui_routes(std::vector<Route>& routes);
void add_server_routes(std::vector<Route>& routes);   // game servers and FTP (web_servers.cpp)

}  // namespace lzk
