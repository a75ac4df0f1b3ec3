// The texts of the user interface: anyone logged in reads them, only an
// admin changes them (ui_text.json).
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "shell/ui_text.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace lzk {

namespace {

Json ui_texts(const RouteCall&) {
  Json j = ok_obj();
  Json items = Json::array();
  for (const auto& [k, cur, def] : UITextManager::instance().all_items()) items.push_back(Json::array({k, cur, def}));
  j["items"] = items;
  return j;
}

Json ui_save(const RouteCall& c) {
  auto lock = c.ctx.locks.lock_for(c.ctx.base / "ui_text.json");
  std::lock_guard<std::mutex> guard(*lock);
  std::map<std::string, std::string> texts;
  if (auto it = c.body.find("texts"); it != c.body.end() && it->is_object()) {
    for (const auto& [k, v] : it->items()) texts[k] = value_text(v, "texts");
  }
  // Only the texts sent are put into the stored document, read again
  // first: what another operator saved meanwhile stays.
  bool ok = UITextManager::instance().save_changes(texts).ok;
  Json j = Json::object();
  j["ok"] = ok;
  j["msg"] = ok ? "已保存并在线生效" : "保存失败";
  return j;
}

Json ui_reset(const RouteCall& c) {
  auto lock = c.ctx.locks.lock_for(c.ctx.base / "ui_text.json");
  std::lock_guard<std::mutex> guard(*lock);
  Json j = Json::object();
  Result r = UITextManager::instance().reset_all();
  j["ok"] = r.ok;
  if (!r.ok) j["msg"] = "恢复默认失败：" + r.message;
  return j;
}

}  // namespace

void add_ui_routes(std::vector<Route>& routes) {
  routes.push_back(get_json_route("/api/ui", Access::Login, ui_texts));
  routes.push_back(post_route("/api/ui_save", Access::Admin, ui_save));
  routes.push_back(post_route("/api/ui_reset", Access::Admin, ui_reset));
}

}  // namespace lzk
