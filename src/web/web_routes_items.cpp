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

// "add" one name, "import" the lines of "names", or "reset" to the built-in list.
Json items_op(const RouteCall& c) {
  // The operation is checked before the lock is taken and the list is loaded, so an unknown one
  // leaves the operator's file alone.
  const std::string what = text_of(c.body, "op");
  if (what != "add" && what != "import" && what != "reset") return refusal("未知操作");
  // The lock belongs to this operator's file path and is held from loading to the reply, so two
  // changes to one list run one after the other and neither overwrites the other. Declared before
  // the guard, it also outlives it.
  auto lock = c.ctx.locks.lock_for(c.ctx.base / ("items_" + c.op + ".json"));
  std::lock_guard<std::mutex> guard(*lock);
  ItemDB db(c.ctx.base, c.op);
  if (!db.refused().empty()) return refusal(db.refused());
  Json j = ok_obj();
  Result saved = Result::done();
  if (what == "add") {
    saved = db.add(text_of(c.body, "name")).saved;
  } else if (what == "import") {
    ImportCounts counts = db.import_from_text(text_of(c.body, "names"));
    // The outcome is taken over only when saving failed; otherwise the initial success stands,
    // even with nothing added.
    if (counts.save_failed) saved = counts.outcome;
    j["added"] = counts.added;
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
