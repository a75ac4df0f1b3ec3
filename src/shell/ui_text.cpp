/*
 * Resolves UI texts by key through three layers (stored overrides, defaults replaced for this run,
 * the built-in catalogue) and fills the placeholders in the result. Overrides come from a store as
 * one JSON document and are kept in memory under mu_, while store reads and writes of a live
 * manager run outside that lock so lookups need not wait for them. An edit counter lets a slow
 * read notice that a save overtook it. After bind() with a store, reload() has to follow, or
 * wait_loaded() runs into its timeout.
 */
#include "shell/ui_text.h"
#include "base/json_io.h"

#include <unordered_map>

namespace lzk {

const std::vector<std::pair<std::string, std::string>> DEFAULT_UI_TEXT = {
#include "shell/ui_text_catalog.inc"
};

const std::vector<std::pair<std::string, std::vector<std::string>>> UI_CATEGORIES = {
#include "shell/ui_categories.inc"
};

const char* const UITextManager::DOCUMENT = "ui_text.json";

namespace {

const std::unordered_map<std::string, std::string>& default_index() {
  // Built on first use and never changed afterwards, so get() can search it without holding mu_.
  // For a key listed twice, emplace keeps the first text.
  static const std::unordered_map<std::string, std::string> index = [] {
    std::unordered_map<std::string, std::string> m;
    for (const auto& [k, v] : DEFAULT_UI_TEXT) m.emplace(k, v);
    return m;
  }();
  return index;
}

bool is_name_char(char c) {
  // Bytes from 0x80 up are accepted so that UTF-8 names outside ASCII work; the cast is needed
  // because plain char may be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// Works in one pass, and inserted values are not scanned again, so braces inside a value come out
// as they are. With a = "1", "{{{a}}}" gives "{1}": the first pair becomes a literal brace, the
// placeholder is replaced, and the last pair becomes a literal brace.
std::optional<std::string> format_braces(std::string_view text, const TextValues& values) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out.push_back('{');
        i += 2;
        continue;
      }
      size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view name = text.substr(i + 1, close - i - 1);
      if (name.empty()) return std::nullopt;
      for (char n : name) {
        if (!is_name_char(n)) return std::nullopt;
      }
      auto it = values.find(std::string(name));
      if (it == values.end()) return std::nullopt;
      out += it->second;
      i = close + 1;
    } else if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      return std::nullopt;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Names of the placeholders of a text ("{{" and "}}" are literal braces).
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(i + 1, close - i - 1));
    i = close;
  }
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

// Splits the text before formatting, so a "·" inside a value is not taken for a separator. For
// "{title} · {contact}" with title "Main" and an empty contact, the second part is dropped,
// "{title} " is formatted and the trim leaves "Main".
std::string format_parts(std::string_view text, const TextValues& values) {
  static constexpr std::string_view kDot = "\xC2\xB7";  // "·"
  std::vector<std::string_view> kept;
  size_t from = 0;
  // The bound includes text.size() so that a text ending in "·" still yields its empty last part.
  while (from <= text.size()) {
    size_t dot = text.find(kDot, from);
    std::string_view part = text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
    auto names = placeholders(part);
    // A part without placeholders is fixed wording and is kept.
    bool all_blank = !names.empty();
    for (const auto& n : names) {
      auto it = values.find(n);
      if (it == values.end() || !is_blank(it->second)) all_blank = false;  // unknown: formatting will say so
    }
    if (!all_blank) kept.push_back(part);
    if (dot == std::string_view::npos) break;
    from = dot + kDot.size();
  }
  // The spacing around each kept separator stays as the text has it.
  std::string joined;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) joined += kDot;
    joined += kept[i];
  }
  auto formatted = format_braces(joined, values);
  if (!formatted) return std::string(text);
  return std::string(trim_spaces(*formatted));
}

// The object is never deleted, so the returned reference stays valid until the process ends. The
// first load runs with create_mu held: other callers of instance(), T() included, wait until it is
// over, and a store's read() must not call back into instance().
UITextManager& UITextManager::instance(std::shared_ptr<TextStore> remote) {
  static UITextManager* shared = nullptr;
  static std::mutex create_mu;
  std::lock_guard<std::mutex> lock(create_mu);
  if (!shared) {
    shared = new UITextManager();
    if (remote) {
      shared->remote_ = std::move(remote);
      shared->load_from_store();
    }
  } else if (remote) {
    std::lock_guard<std::mutex> l(shared->mu_);
    shared->remote_ = std::move(remote);
  }
  return *shared;
}

void UITextManager::bind_and_load(std::shared_ptr<TextStore> store) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    remote_ = std::move(store);
  }
  if (remote_) load_from_store();
}

void UITextManager::bind(std::shared_ptr<TextStore> store) {
  std::lock_guard<std::mutex> lock(mu_);
  remote_ = std::move(store);
  // With a store, a read is now pending and wait_loaded() blocks until load_from_store() has
  // ended; without one there is nothing to wait for.
  loaded_ = !remote_;
}

void UITextManager::reload() { load_from_store(); }

bool UITextManager::wait_loaded(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return loaded_cv_.wait_for(lock, timeout, [&] { return loaded_; });
}

uint64_t UITextManager::loaded_changes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return load_changes_;
}

int UITextManager::add_load_listener(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(listeners_mu_);
  listeners_[++next_listener_] = std::move(fn);
  return next_listener_;
}

void UITextManager::remove_load_listener(int id) {
  // Waits for a round of listener calls in progress, because load_from_store() holds the same
  // mutex; a listener that called this itself would deadlock.
  std::lock_guard<std::mutex> lock(listeners_mu_);
  listeners_.erase(id);
}

void UITextManager::load_from_store() {
  std::shared_ptr<TextStore> store;
  unsigned long edits = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    store = remote_;
    edits = edits_;
  }
  if (!store) return;
  std::map<std::string, std::string> loaded;
  try {
    std::optional<Json> doc = store->read(DOCUMENT);
    if (doc && doc->is_object()) {
      for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (it.value().is_string()) loaded[it.key()] = it.value().get<std::string>();
      }
    }
  } catch (const std::exception&) {
    loaded.clear();
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A save made while the store was read is newer than what was read.
    if (edits_ == edits && loaded != custom_) {
      custom_ = std::move(loaded);
      ++load_changes_;
      changed = true;
    }
    // Set even when the read failed or was dropped, so that waiters are released in either case.
    loaded_ = true;
  }
  loaded_cv_.notify_all();
  if (changed) {
    std::lock_guard<std::mutex> lock(listeners_mu_);
    for (const auto& [id, fn] : listeners_) fn();
  }
}

std::string UITextManager::get(const std::string& key) const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = custom_.find(key);
    if (it != custom_.end()) return it->second;
    auto d = defaults_.find(key);
    if (d != defaults_.end()) return d->second;
  }
  const auto& d = default_index();
  auto it = d.find(key);
  return it != d.end() ? it->second : key;
}

std::string UITextManager::get(const std::string& key, const TextValues& values) const {
  std::string text = get(key);
  // Without values the text is returned raw, so "{{" stays doubled here, whereas with values it
  // becomes one brace.
  if (values.empty()) return text;
  auto formatted = format_braces(text, values);
  return formatted ? *formatted : text;
}

bool UITextManager::save_all(const std::map<std::string, std::string>& data) {
  std::shared_ptr<TextStore> store;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Memory is updated before the store, so the new texts are in effect even when false comes
    // back.
    custom_ = data;
    ++edits_;
    store = remote_;
  }
  if (!store) return false;
  Json doc = Json::object();
  for (const auto& [k, v] : data) doc[k] = v;
  try {
    store->write(DOCUMENT, doc);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool UITextManager::reset() { return save_all({}); }

void TextStore::change(const std::string& name, const std::function<bool(Json& doc)>& change) {
  std::optional<Json> now = read(name);
  Json doc = now && now->is_object() ? std::move(*now) : Json::object();
  if (change(doc)) write(name, doc);
}

Result UITextManager::save_changes(const std::map<std::string, std::string>& changes) {
  std::shared_ptr<TextStore> store;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& [k, v] : changes) custom_[k] = v;
    // Makes a read already under way discard its result, which may lack these changes.
    ++edits_;
    store = remote_;
  }
  if (!store) return Result::error("没有可写入的存储");
  // Read again and changed under the document's lock: texts saved elsewhere
  // meanwhile survive, even from another program on this machine or another
  // machine sharing the store.
  Json doc = Json::object();
  try {
    store->change(DOCUMENT, [&](Json& now) {
      for (const auto& [k, v] : changes) now[k] = v;
      // The copy is taken inside the callback, the one place where the full document, with what
      // others saved, is at hand.
      doc = now;
      return true;
    });
  } catch (const std::exception& e) {
    return Result::error(e.what());
  }
  std::map<std::string, std::string> merged;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.value().is_string()) merged[it.key()] = it.value().get<std::string>();
  }
  std::lock_guard<std::mutex> lock(mu_);
  custom_ = std::move(merged);
  // Counted a second time: a read started after the first count may have fetched the document
  // before the change was written, and would otherwise put the old texts back.
  ++edits_;
  return Result::done();
}

Result UITextManager::reset_all() {
  std::shared_ptr<TextStore> store;
  {
    std::lock_guard<std::mutex> lock(mu_);
    custom_.clear();
    ++edits_;
    store = remote_;
  }
  if (!store) return Result::error("没有可写入的存储");
  try {
    store->write(DOCUMENT, Json::object());
  } catch (const std::exception& e) {
    return Result::error(e.what());
  }
  return Result::done();
}

std::vector<std::tuple<std::string, std::string, std::string>> UITextManager::all_items() const {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  out.reserve(DEFAULT_UI_TEXT.size());
  // One lock covers the whole list, which makes it a consistent snapshot; get() cannot be used
  // inside it because it locks mu_ itself. Overrides whose key is not in the catalogue are left
  // out.
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& [k, v] : DEFAULT_UI_TEXT) {
    auto d = defaults_.find(k);
    const std::string& def = d != defaults_.end() ? d->second : v;
    auto it = custom_.find(k);
    out.emplace_back(k, it != custom_.end() ? it->second : def, def);
  }
  return out;
}

std::map<std::string, std::string> UITextManager::custom() const {
  std::lock_guard<std::mutex> lock(mu_);
  return custom_;
}

void UITextManager::set_custom(std::map<std::string, std::string> overrides) {
  std::lock_guard<std::mutex> lock(mu_);
  custom_ = std::move(overrides);
  ++edits_;
}

// Ranks between override and catalogue text, so get() returns it only when no override exists.
// edits_ is left alone, because a store read does not touch defaults_.
void UITextManager::set_default(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  defaults_[key] = text;
}

bool UITextManager::has_store() const {
  std::lock_guard<std::mutex> lock(mu_);
  return remote_ != nullptr;
}

}  // namespace lzk
