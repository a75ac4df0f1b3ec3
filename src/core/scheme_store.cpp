/*
 * Combines the built-in schemes with custom ones kept in a JSON file as one object, with a member
 * per scheme name. The copy in memory, doc_, serves list, custom and find without reading the
 * disk, so load must run before custom schemes appear. save and remove take a lock, reload the
 * file, change the copy and pass it to write while the lock object is still alive.
 */
#include "core/scheme_store.h"


#include <cmath>
#include <ctime>

#include "base/app_dir.h"
#include "base/json_store.h"
#include "base/platform.h"
#include "base/unicode_text.h"
#include "core/drop_stats.h"

namespace lzk {
namespace fs = std::filesystem;

std::string SchemeEntry::label() const { return std::string(custom ? "[自定义] " : "[内置] ") + scheme.name; }

fs::path SchemeStore::default_path() { return platform::path_from_utf8(base_dir()) / "custom_schemes.json"; }

SchemeStore::SchemeStore(fs::path path) : path_(std::move(path)), doc_(std::make_unique<Json>(Json::object())) {}
// Moving from a store leaves its doc_ null, and the methods below dereference it, so such a store
// may only be destroyed or assigned to.
SchemeStore::~SchemeStore() = default;
SchemeStore::SchemeStore(SchemeStore&&) noexcept = default;
SchemeStore& SchemeStore::operator=(SchemeStore&&) noexcept = default;

// The old document is dropped whatever the outcome, so after a failed read only the built-in
// schemes are listed. A missing file is a normal start and gives no warning.
Result SchemeStore::load() {
  JsonRead r = read_json(path_, require_object);
  unreadable_.clear();
  *doc_ = Json::object();
  if (r.state == JsonState::Read) {
    *doc_ = std::move(r.data);
    return Result::done();
  }
  if (r.state == JsonState::Missing) return Result::done();
  unreadable_ = r.reason;
  return Result::warning(format("自定义方案文件无法读取：%s\n原因：%s\n\n保存方案时会先把它另存为 .broken 文件，不会覆盖。",
                                platform::path_to_utf8(path_).c_str(), r.reason.c_str()));
}

namespace {

// A factor from the file: a number, otherwise 1.0.
double stored_factor(const Json& mult, std::string_view tier) {
  if (!mult.is_object()) return 1.0;
  auto it = mult.find(std::string(tier));
  if (it == mult.end() || !it->is_number()) return 1.0;
  double v = it->get<double>();
  return std::isfinite(v) ? v : 1.0;
}

// Absent or mistyped fields get defaults instead of rejecting the scheme; callers check first that
// `value` is an object. Zero and negative factors pass through, and scale_drop leaves odds
// unchanged for them.
SchemeEntry entry_of(const std::string& name, const Json& value) {
  SchemeEntry e;
  e.custom = true;
  e.scheme.name = name;
  e.scheme.desc = "自定义方案";
  auto mult = value.find("mult");
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) {
    e.scheme.mult[i] = mult == value.end() ? 1.0 : stored_factor(*mult, TIER_KEYS[i]);
  }
  if (auto d = value.find("desc"); d != value.end() && d->is_string()) e.scheme.desc = d->get<std::string>();
  if (auto c = value.find("created"); c != value.end() && c->is_string()) e.created = c->get<std::string>();
  return e;
}

std::string now_text() {
  std::time_t t = std::time(nullptr);
  const std::tm tm = platform::local_time(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

}  // namespace

std::vector<SchemeEntry> SchemeStore::list() const {
  std::vector<SchemeEntry> out;
  for (const auto& s : SCHEMES) out.push_back(SchemeEntry{s, false, {}});
  for (const auto& [name, value] : doc_->items()) {
    if (value.is_object()) out.push_back(entry_of(name, value));  // other members are not schemes
  }
  return out;
}

std::optional<Scheme> SchemeStore::custom(const std::string& name) const {
  auto it = doc_->find(name);
  if (it == doc_->end() || !it->is_object()) return std::nullopt;
  return entry_of(name, *it).scheme;
}

// A bare name prefers the built-in scheme, so a custom one of the same name is reached here only
// through the "custom:" prefix, whose seven characters are cut off.
std::optional<Scheme> SchemeStore::find(const std::string& name) const {
  if (name.starts_with("custom:")) return custom(name.substr(7));
  if (const Scheme* s = find_scheme(name)) return *s;
  return custom(name);
}

Result SchemeStore::write(const std::string& done_message) {
  JsonWrite w = write_json(path_, *doc_, require_object);
  if (!w.ok) {
    Result r = Result::error(w.message.empty() ? "保存自定义方案失败：" + platform::path_to_utf8(path_) : w.message);
    return r;
  }
  unreadable_.clear();
  std::string msg = done_message;
  if (!w.aside.empty()) msg += "\n\n原来的方案文件无法读取，已另存为：" + w.aside;
  return Result::done(msg);
}

Result SchemeStore::save(const std::string& raw_name, const std::array<double, 5>& mult, const std::string& created) {
  const std::string name(trim(raw_name));
  if (name.empty()) return Result::warning("方案名称不能为空");
  Json m = Json::object();
  // JSON has no number for NaN or infinity, so they become 1.0, which is also what stored_factor
  // falls back to.
  for (size_t i = 0; i < TIER_KEYS.size(); ++i) m[std::string(TIER_KEYS[i])] = std::isfinite(mult[i]) ? mult[i] : 1.0;
  Json entry = {{"mult", m}, {"desc", "自定义方案"}, {"created", created.empty() ? now_text() : created}};
  // Held until return, so that reload, change and write are one step for programs that take the
  // same lock. If it cannot be had, doc_ and the file stay as they were.
  DocumentLock lock;
  if (std::string why; !lock.acquire(path_, why)) return Result::error("方案未保存：" + why);
  (void)load();  // another program may have saved a scheme since this list was read
  (*doc_)[name] = std::move(entry);  // a replaced scheme keeps its place
  return write(format("方案「%s」已保存", name.c_str()));
}

Result SchemeStore::remove(const std::string& name) {
  // A custom scheme may share a built-in name; then the custom one is removed.
  if (find_scheme(name) && !custom(name)) return Result::warning("内置方案不可删除");
  DocumentLock lock;
  if (std::string why; !lock.acquire(path_, why)) return Result::error("方案未删除：" + why);
  (void)load();
  // An unreadable file loads as an empty document, so erase finds nothing and the file is not
  // rewritten.
  if (doc_->erase(name) == 0) return Result::warning(format("没有名为「%s」的自定义方案", name.c_str()));
  return write(format("方案「%s」已删除", name.c_str()));
}

}  // namespace lzk
