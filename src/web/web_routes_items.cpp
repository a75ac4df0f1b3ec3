// The operator's item list (items_<operator>.json).
#include <mutex>
#include <nlohmann/json.hpp>

#include "items/item_db.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace lzk {

namespace {

Json items(const RouteCall& c) {
  ItemDB db(c.ctx.base, c.op);
  Json j = ok_obj();
  j["items"] = db.items();
  return j;
}

// Adds each name found on the lines of `text` (CR, LF or CRLF between
// lines) without saving; returns how many were new.
int add_lines(ItemDB& db, const std::string& text) {
  int added = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find_first_of("\r\n", pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    if (auto name = _parse_item_line(line)) added += db.add(*name, false).changed ? 1 : 0;
    if (nl == std::string::npos) break;
    pos = nl + ((text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ? 2 : 1);
  }
  return added;
}

// "add" one name, "import" the lines of "names", or "reset" to the built-in list.
Json items_op(const RouteCall& c) {
  const std::string what = text_of(c.body, "op");
  if (what != "add" && what != "import" && what != "reset") return refusal("未知操作");
  auto lock = c.ctx.locks.lock_for(c.ctx.base / ("items_" + c.op + ".json"));
  std::lock_guard<std::mutex> guard(*lock);
  ItemDB db(c.ctx.base, c.op);
  if (!db.refused().empty()) return refusal(db.refused());
  Json j = ok_obj();
  Result saved = Result::done();
  if (what == "add") {
    saved = db.add(text_of(c.body, "name")).saved;
  } else if (what == "import") {
    const int added = add_lines(db, text_of(c.body, "names"));
    saved = db.save();
    j["added"] = added;
  } else {
    saved = db.reset();
  }
  if (!saved.ok) {
    j["ok"] = false;
    j["msg"] = saved.message;
  }
  j["items"] = db.items();
  return j;
}

}  // namespace

void add_items_routes(std::vector<Route>& routes) {
  routes.push_back(get_json_route("/api/items", Access::Login, items));
  routes.push_back(post_route("/api/items_op", Access::Login, items_op));
}

}  // namespace lzk
