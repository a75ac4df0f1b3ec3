/*
 * Converts drop lines, files and dashboard counts to JSON objects, copying text fields into
 * strings of their own.
 */
#include "core/drop_json.h"

#include <nlohmann/json.hpp>

namespace lzk {

Json drop_line_json(const DropLine& l) {
  return Json{{"kind", std::string(kind_name(l.kind()))},
              {"num", l.num()},
              {"den", l.den()},
              {"item", std::string(l.item())},
              {"count", std::string(l.count())},
              {"extra", std::string(l.extra())},
              {"raw", std::string(l.raw())},
              {"section", std::string(l.section())}};
}

Json drop_line_json(const DropLine& l, const DropGroup* g) {
  Json j = drop_line_json(l);
  // A group's bracket or comment lines count as no member even when g is given. The four group
  // keys are still written, as null, so every line object has the same shape.
  const bool member = g && l.is_drop();
  j["group"] = member ? Json(g->number) : Json(nullptr);
  j["group_num"] = member ? Json(g->odds.num) : Json(nullptr);
  j["group_den"] = member ? Json(g->odds.den) : Json(nullptr);
  j["random"] = member ? Json(g->odds.random) : Json(nullptr);
  return j;
}

Json drop_file_json(const DropFile& f) {
  // Here "lines" is the number of lines, not their content.
  return Json{{"path", f.path()}, {"name", f.name()}, {"codec", f.codec()}, {"lines", f.lines.size()}};
}

Json dashboard_json(const DashboardCounts& c) {
  return Json{{"files", c.files}, {"lines", c.lines}, {"drops", c.drops},
              {"dups", c.dups},   {"bad", c.bad},     {"empty", c.empty}};
}

}  // namespace lzk
