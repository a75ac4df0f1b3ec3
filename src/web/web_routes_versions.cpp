// The versions of the game server (versions.json): the list, the current
// version's ports, maps and NPCs.
#include <mutex>
#include <nlohmann/json.hpp>

#include "versions/version_info.h"
#include "versions/version_manager.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace lzk {

namespace {

constexpr const char* NO_VERSION = "未选择版本";

Json versions(const RouteCall& c) {
  VersionManager vm(c.ctx.base / "versions.json");
  Json j = ok_obj();
  Json list = Json::array();
  for (const auto& rec : vm.versions()) list.push_back(version_record_json(rec));
  j["versions"] = list;
  j["current"] = vm.get_current() ? Json(vm.current_name()) : Json(nullptr);
  return j;
}

Json ports(const RouteCall& c) {
  VersionManager vm(c.ctx.base / "versions.json");
  Json j = ok_obj();
  Json ports = Json::array();
  const VersionRecord* rec = vm.get_current();
  if (!rec) {
    j["ports"] = ports;
    j["info"] = NO_VERSION;
    return j;
  }
  for (const auto& e : VersionManager::read_ports(*rec)) ports.push_back(Json::array({e.key, e.line, e.value, e.section}));
  j["ports"] = ports;
  j["info"] = ports_panel_info(*rec);
  return j;
}

// A change to versions.json or to the current version's files, one at a time.
template <typename Change>
Json with_versions(const RouteCall& c, Change change) {
  auto lock = c.ctx.locks.lock_for(c.ctx.base / "versions.json");
  std::lock_guard<std::mutex> guard(*lock);
  VersionManager vm(c.ctx.base / "versions.json");
  return change(vm);
}

// The same for a change that needs a current version.
template <typename Change>
Json with_current(const RouteCall& c, Change change) {
  return with_versions(c, [&](VersionManager& vm) {
    const VersionRecord* rec = vm.get_current();
    if (!rec) return refusal(NO_VERSION);
    return change(*rec);
  });
}

Json outcome(const Result& r) {
  Json j = Json::object();
  j["ok"] = r.ok;
  j["msg"] = r.message;
  return j;
}

// Importing a folder points every later port, map and NPC write of the web
// edition at it: only a folder in which detection finds a game-server folder
// is taken.
Json version_add(const RouteCall& c) {
  const std::string path = text_of(c.body, "path");
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_directory(path, ec) && !VersionManager::detect(path).mir200) {
    return refusal("该目录中没有找到游戏服务端文件夹（如 Mir200），不能导入");
  }
  return with_versions(c, [&](VersionManager& vm) {
    AddVersionResult r = vm.add_version(path);
    if (!r.ok || !r.record) return refusal(r.message);
    Json j = ok_obj();
    j["ver"] = Json::object({{"name", r.record->name}, {"engine", r.record->engine}});
    j["msg"] = r.message;
    return j;
  });
}

Json version_del(const RouteCall& c) {
  return with_versions(c, [&](VersionManager& vm) {
    return outcome(vm.remove_version(text_of(c.body, "name")));
  });
}

Json version_select(const RouteCall& c) {
  return with_versions(c, [&](VersionManager& vm) {
    (void)vm.set_current(text_of(c.body, "name"));
    return ok_obj();
  });
}

// Port edits by line: [{"line": 17, "key": "ServerPort", "value": "6001"}, …],
// the lines as /api/ports numbers them. An edit whose line no longer holds
// its key is refused; "lines" names the lines written.
Json ports_save(const RouteCall& c) {
  return with_current(c, [&](const VersionRecord& rec) {
    std::vector<PortEdit> edits;
    auto it = c.body.find("ports");
    if (it == c.body.end() || !it->is_array()) return refusal("端口项应为按行列出的数组");
    for (const auto& e : *it) {
      auto line = e.is_object() ? e.find("line") : e.end();
      if (!e.is_object() || line == e.end() || !line->is_number_unsigned()) {
        return refusal("端口项应含有行序号 line、键 key 和值 value");
      }
      edits.push_back({line->get<size_t>(), text_of(e, "key"), value_text(e.value("value", Json(nullptr)), "value")});
    }
    Json msgs = Json::array();
    Json lines = Json::array();
    bool all = true;
    const std::vector<Result> results = VersionManager::write_ports(rec, edits);
    for (size_t i = 0; i < results.size(); ++i) {
      all = all && results[i].ok;
      msgs.push_back(results[i].message);
      if (results[i].ok) lines.push_back(edits[i].line);
    }
    Json j = Json::object();
    j["ok"] = all && results.size() == edits.size();
    j["msgs"] = msgs;
    j["lines"] = lines;
    return j;
  });
}

Json map_add(const RouteCall& c) {
  return with_current(c, [&](const VersionRecord& rec) {
    return outcome(
        VersionManager::add_map(rec, text_of(c.body, "id"), text_of(c.body, "name"), text_of(c.body, "params")));
  });
}

Json npc_add(const RouteCall& c) {
  return with_current(c, [&](const VersionRecord& rec) {
    const Json& b = c.body;
    return outcome(VersionManager::add_npc(rec, {text_of(b, "name"), text_of(b, "map", "0"), text_of(b, "x", "0"),
                                                 text_of(b, "y", "0"), text_of(b, "script"), text_of(b, "range", "0"),
                                                 text_of(b, "dir", "0"), text_of(b, "type") == "商人NPC"}));
  });
}

}  // namespace

void add_versions_routes(std::vector<Route>& routes) {
  routes.push_back(get_json_route("/api/versions", Access::Login, versions));
  routes.push_back(get_json_route("/api/ports", Access::Login, ports));
  // Importing and removing change the registry every operator works on:
  // administrators only. Choosing the current version stays open to
  // operators, who need it to edit the ports of the version they run.
  routes.push_back(post_route("/api/version_add", Access::Admin, version_add));
  routes.push_back(post_route("/api/version_del", Access::Admin, version_del));
  routes.push_back(post_route("/api/version_select", Access::Login, version_select));
  routes.push_back(post_route("/api/ports_save", Access::Login, ports_save));
  routes.push_back(post_route("/api/map_add", Access::Login, map_add));
  routes.push_back(post_route("/api/npc_add", Access::Login, npc_add));
}

}  // namespace lzk
