// NPC scripts: the template registry, scripts from a description, and the
// equipment system's recycle, auto-recycle and compose scripts.
#include <nlohmann/json.hpp>

#include "base/unicode_text.h"
#include "core/rates.h"
#include "items/equipment_request.h"
#include "scripts/script_matcher.h"
#include "scripts/script_templates.h"
#include "items/equipment_scripts.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace lzk {

namespace {

Json templates(const RouteCall&) {
  Json j = ok_obj();
  Json t = Json::array();
  for (const auto& tpl : SCRIPT_TEMPLATES) {
    Json params = Json::array();
    // Each parameter goes out as a three-element array, so a client reads key, label and default
    // by position.
    for (const auto& prm : tpl.params) params.push_back(Json::array({prm.key, prm.label, prm.def}));
    t.push_back(Json::object({{"name", tpl.name}, {"category", tpl.category}, {"desc", tpl.desc}, {"params", params}}));
  }
  j["templates"] = t;
  Json s = Json::array();
  for (const auto& sc : SCHEMES) s.push_back(sc.to_json());
  j["schemes"] = s;
  return j;
}

// Builds one template's script. The index is a position in SCRIPT_TEMPLATES, the order in which
// templates() lists them, so reordering that table changes what a client's stored index means.
Json gen_template(const RouteCall& c) {
  long long index = 0;
  // A missing, null or empty-string index keeps the default 0 and so picks the first template;
  // other values must convert to a whole number or are refused.
  if (auto it = c.body.find("index"); it != c.body.end() && !it->is_null() &&
                                      !(it->is_string() && it->get_ref<const std::string&>().empty())) {
    auto n = whole_number(*it);
    if (!n) return refusal("模板不存在");
    index = *n;
  }
  // The range is checked while the index is still signed: -1 cast to size_t would become a huge
  // position.
  if (index < 0 || index >= static_cast<long long>(SCRIPT_TEMPLATES.size())) return refusal("模板不存在");
  const ScriptTemplate& tpl = SCRIPT_TEMPLATES[static_cast<size_t>(index)];
  // Only the template's own keys are taken from the request; generate_template
  // gives each one not sent its default.
  ScriptParams given;
  if (auto it = c.body.find("params"); it != c.body.end() && it->is_object()) {
    for (const auto& prm : tpl.params) {
      if (it->contains(prm.key)) given[prm.key] = value_text((*it)[prm.key], "params");
    }
  }
  Json j = ok_obj();
  // A template that cannot be filled in is answered as an ordinary refusal with its reason, rather
  // than letting the exception leave the handler.
  try {
    j["script"] = generate_template(tpl, given);
  } catch (const std::exception& e) {
    return refusal(std::string("生成失败：") + e.what());
  }
  return j;
}

Json smart_script(const RouteCall& c) {
  std::string desc = text_of(c.body, "desc");
  // Trimming serves only this test for blank input; the generator gets the description as it was
  // sent.
  if (trim(desc).empty()) return refusal("请描述需求");
  DescScript d = generate_script_from_desc(desc);
  if (!d.script) return refusal("请描述需求");
  Json j = ok_obj();
  j["script"] = *d.script;
  j["note"] = d.note;
  return j;
}

// A value that switches something on: JSON truth as a script reads it.
bool truthy(const Json& e) {
  // The type decides, not the wording: 0, null, "", [] and {} are false, while the strings "0" and
  // "false" are true because they are not empty.
  return e.is_boolean()  ? e.get<bool>()
         : e.is_null()   ? false
         : e.is_number() ? e.get<double>() != 0
         : e.is_string() ? !e.get_ref<const std::string&>().empty()
                         : !e.empty();
}

// Two paths share the kind check and the NPC name: "auto" turns its rows into text here and calls
// the brief generator, while "recycle" and "compose" are passed on as a JSON request.
Json equip_gen(const RouteCall& c) {
  const Json& body = c.body;
  const std::string kind = text_of(body, "kind");
  if (kind != "recycle" && kind != "auto" && kind != "compose") return refusal("未知装备类型");
  const std::string npc = text_of(body, "npc", "NPC");
  Json j = ok_obj();
  if (kind == "auto") {
    std::vector<std::vector<std::string>> rows;
    if (auto it = body.find("items"); it != body.end() && it->is_array()) {
      for (const auto& row : *it) {
        // One short row fails the whole request, so no script is made from the remaining rows.
        // Values beyond the sixth are kept and handed on.
        if (!row.is_array() || row.size() < 6) throw WebFailure("自动回收每行至少需要 6 个值");
        std::vector<std::string> r;
        for (const auto& v : row) r.push_back(value_text(v, "items"));
        rows.push_back(std::move(r));
      }
    }
    // Leaving "enabled" out means on, but sending it as null means off, since truthy() takes null
    // as false.
    bool enabled = true;
    if (auto it = body.find("enabled"); it != body.end()) enabled = truthy(*it);
    j["script"] = gen_auto_recycle_brief(npc, text_of(body, "quality", "稀有"), text_of(body, "reward", "GOLD"),
                                          enabled, rows);
    return j;
  }
  Json req = Json::object();
  req["kind"] = kind;
  req["npc"] = npc;
  // The items are copied unconverted, and the key is left out when the client sent none, so the
  // generator can tell missing items from an empty list.
  if (auto it = body.find("items"); it != body.end()) req["items"] = *it;
  EquipmentScript s = generate_equipment_request(req);
  if (!s.ok) throw WebFailure(s.msg);
  j["script"] = s.script;
  return j;
}

}  // namespace

void add_scripts_routes(std::vector<Route>& routes) {
  routes.push_back(get_json_route("/api/templates", Access::Login, templates));
  routes.push_back(post_route("/api/gen_template", Access::Login, gen_template));
  routes.push_back(post_route("/api/smart_script", Access::Login, smart_script));
  routes.push_back(post_route("/api/equip_gen", Access::Login, equip_gen));
}

}  // namespace lzk
