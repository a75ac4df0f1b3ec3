// The operator's upload folder: uploading, listing, reading, adjusting the
// odds of, deleting and downloading drop files.
#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/unicode_text.h"
#include "base/platform.h"
#include "base/text_io.h"
#include "core/bulk_scale.h"
#include "core/drop_batch.h"
#include "core/drop_file.h"
#include "core/rates.h"
#include "web/web_helpers.h"
#include "web/web_routes.h"

namespace fs = std::filesystem;

namespace lzk {

namespace {

// {"ok":true,"files":[…]}, written from the listing's text kept with the listing.
WebReply files_reply(const RouteCall& c) {
  WebReply r;
  r.body = c.ctx.uploads.ok_with_files_text(c.op);
  return r;
}

Json monfile(const RouteCall& c) {
  std::string name;
  try {
    name = safe_name(c.query("name"));
  } catch (const BadName& b) {
    return refusal("文件名不合法：" + b.name);
  }
  fs::path path = c.ctx.uploads.folder(c.op) / name;
  if (!is_regular(path)) return refusal("文件不存在");
  Json j = ok_obj();
  try {
    j["content"] = read_text(path).text;
  } catch (const FileError& e) {
    throw WebFailure(std::string("无法读取文件：") + e.what());
  }
  return j;
}

WebReply download(const RouteCall& c) {
  std::string name;
  try {
    name = safe_name(c.query("name"));
  } catch (const BadName& b) {
    return json_reply(refusal("文件名不合法：" + b.name), 400);
  }
  fs::path path = c.ctx.uploads.folder(c.op) / name;
  if (!is_regular(path)) return text_reply(404, "not found");
  WebReply r;
  try {
    r.body = read_bytes(path, 256ull * 1024 * 1024);
  } catch (const FileError&) {
    r.body.clear();
  }
  r.content_type = "application/octet-stream";
  r.no_store = false;
  r.headers.push_back({"Content-Disposition", content_disposition(name)});
  return r;
}

Json mon_upload(const RouteCall& c) {
  auto it = c.body.find("files");
  if (it == c.body.end() || !it->is_array() || it->empty()) return refusal("没有文件");
  // Every name is checked before anything is written.
  std::vector<std::pair<std::string, std::optional<std::string>>> files;
  for (const auto& f : *it) {
    if (!f.is_object()) throw WebFailure("files 中有一项不是对象");
    std::string raw = name_text(f, "name");
    std::string name = raw.empty() ? "file.txt" : safe_name(raw);
    files.push_back({name, decode_b64(text_of(f, "content_b64"))});
  }
  fs::path dir = c.ctx.uploads.folder(c.op);
  for (const auto& [name, bytes] : files) {
    fs::path path = dir / name;
    auto lock = c.ctx.locks.lock_for(path);
    std::lock_guard<std::mutex> guard(*lock);
    std::error_code ec;
    const auto type = fs::symlink_status(path, ec).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular) {
      throw WebFailure("无法写入文件：" + name);
    }
    // Content that does not decode never replaces a file already there.
    if (!bytes && type == fs::file_type::regular) continue;
    try {
      write_file_atomic(path, bytes ? *bytes : std::string());
      c.ctx.uploads.forget_listings();
    } catch (const FileError& e) {
      throw WebFailure("无法写入文件 " + name + "：" + e.what());
    }
  }
  return c.ctx.uploads.with_files(ok_obj(), c.op);
}

Json mon_delete(const RouteCall& c) {
  std::string name = safe_name(name_text(c.body, "name"));
  fs::path path = c.ctx.uploads.folder(c.op) / name;
  auto lock = c.ctx.locks.lock_for(path);
  std::lock_guard<std::mutex> guard(*lock);
  std::error_code ec;
  if (is_regular(path)) {
    fs::remove(path, ec);
    c.ctx.uploads.forget_listings();
  }
  return c.ctx.uploads.with_files(ok_obj(), c.op);
}

// The odds of one loaded file by the request's mode: "keyword" scales the
// drops whose item contains the keyword, "tier" applies one factor per item
// tier, anything else scales every drop. Returns the lines changed.
int64_t adjust_file(DropFile& f, const std::string& mode, const std::string& keyword, const Json& mult,
                    const std::optional<double>& factor) {
  if (mode == "keyword") return factor ? scale_file_keyword(f, keyword, *factor) : 0;
  if (mode == "tier" && mult.is_object()) {
    Scheme s;
    for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
      auto v = mult.find(std::string(TIER_KEYS[i]));
      std::optional<double> m = v == mult.end() ? std::optional<double>(1.0) : to_double(*v);
      s.mult[i] = m.value_or(1.0);
    }
    return apply_scheme(f, s);
  }
  return factor ? scale_file(f, *factor) : 0;
}

std::string file_name_of(const std::string& path) { return platform::path_to_utf8(platform::path_from_utf8(path).filename()); }

// The ticked files are adjusted like a `drops … --save` run: under the
// folder's lock (a command-line run on the same folder waits, and so does
// this), every file read and checked before any is written, no backups (the
// file list would show them).
Json mon_adjust(const RouteCall& c) {
  std::vector<std::string> names;
  if (auto it = c.body.find("names"); it != c.body.end() && it->is_array()) {
    for (const auto& n : *it) {
      if (!n.is_string()) throw BadField{"names"};
      const std::string& t = n.get_ref<const std::string&>();
      if (!t.empty()) names.push_back(safe_name(t));
    }
  }
  if (names.empty()) return refusal("请先勾选文件");
  const std::string mode = text_of(c.body, "mode", "global");
  const std::string keyword = text_of(c.body, "keyword");
  Json mult = 1;
  if (auto it = c.body.find("mult"); it != c.body.end()) mult = *it;
  const std::optional<double> factor = to_double(mult);
  fs::path dir = c.ctx.uploads.folder(c.op);
  // Uploads and deletions of these files in this process wait too; taken in
  // name order so two adjustments never wait on each other crosswise.
  std::vector<std::string> order(names);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  std::vector<std::shared_ptr<std::mutex>> held;
  std::vector<std::unique_lock<std::mutex>> guards;
  for (const auto& name : order) {
    held.push_back(c.ctx.locks.lock_for(dir / name));
    guards.emplace_back(*held.back());
  }
  // Names that are no longer there are passed over; a name ticked twice is
  // adjusted once.
  std::vector<std::string> paths;
  for (const auto& name : names) {
    const fs::path path = dir / name;
    if (!is_regular(path) || std::find(paths.begin(), paths.end(), platform::path_to_utf8(path)) != paths.end()) continue;
    paths.push_back(platform::path_to_utf8(path));
  }
  BatchPolicy policy;
  policy.save = true;
  policy.backup = false;
  policy.refuse_unsafe = true;
  BatchOutcome out = run_drop_batch(paths, policy, [&](DropFile& f) {
    return BatchCounts{adjust_file(f, mode, keyword, mult, factor), 0};
  });
  if (out.written > 0) c.ctx.uploads.forget_listings();
  if (!out.lock_error.empty()) return refusal("调整失败：" + out.lock_error);
  if (out.refused) {
    std::vector<std::string> why;
    for (const auto& f : out.failures) why.push_back(file_name_of(f.path) + "：" + f.error);
    for (const auto& b : out.binary) why.push_back(file_name_of(b) + " 不是文本文件（含 NUL 字节）");
    return refusal("调整失败：" + join_list(why, "；") + "。未修改任何文件");
  }
  if (!out.write_error.empty()) {
    std::vector<std::string> written, not_written;
    for (const auto& f : out.files) written.push_back(file_name_of(f.path));
    for (const auto& p : paths) {
      const std::string n = file_name_of(p);
      if (std::find(written.begin(), written.end(), n) == written.end()) not_written.push_back(n);
    }
    return refusal("调整失败：" + file_name_of(out.write_path) + "：" + out.write_error + "\n已写入：" +
                   (written.empty() ? "无" : join_list(written)) + "\n未写入：" + join_list(not_written));
  }
  Json results = Json::array();
  for (const auto& f : out.files) {
    results.push_back(Json::object({{"name", file_name_of(f.path)}, {"changed", f.counts.changed}, {"drops", f.drops}}));
  }
  Json j = ok_obj();
  j["results"] = results;
  return c.ctx.uploads.with_files(j, c.op);
}

}  // namespace

void add_drops_routes(std::vector<Route>& routes) {
  routes.push_back(get_route("/api/dash", Access::Login, files_reply, NoSession::NeedLogin));
  routes.push_back(get_route("/api/monfiles", Access::Login, files_reply, NoSession::NeedLogin));
  routes.push_back(get_json_route("/api/monfile", Access::Login, monfile));
  routes.push_back(get_route("/api/download", Access::Login, download, NoSession::Forbidden));
  routes.push_back(post_route("/api/mon_upload", Access::Login, mon_upload));
  routes.push_back(post_route("/api/mon_delete", Access::Login, mon_delete));
  routes.push_back(post_route("/api/mon_adjust", Access::Login, mon_adjust));
}

}  // namespace lzk
