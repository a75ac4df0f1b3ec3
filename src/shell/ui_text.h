// UI texts looked up by key: defaults, operator overrides and brace placeholders.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"

namespace lzk {

// Every catalogue key with its default text, in catalogue order.
extern const std::vector<std::pair<std::string, std::string>> DEFAULT_UI_TEXT;
// The 16 editor categories: (category key, text keys), in display order.
extern const std::vector<std::pair<std::string, std::vector<std::string>>> UI_CATEGORIES;

// Where the overrides document lives (the remote JSON store binds here).
class TextStore {
 public:
  virtual ~TextStore() = default;
  // The parsed document, no value when it does not exist; throws on other failures.
  virtual std::optional<Json> read(const std::string& name) = 0;
  // Replaces the document; throws on failure.
  virtual void write(const std::string& name, const Json& data) = 0;
  // Read, change, write with the document's lock held throughout, so two
  // savers one after the other both keep their change. `change` gets the
  // document (an empty object when there is none) and returns false to write
  // nothing; throws on failure. Without a lock of its own a store reads and
  // writes.
  virtual void change(const std::string& name, const std::function<bool(Json& doc)>& change);
};

using TextValues = std::map<std::string, std::string>;

// Replaces {name} by its value; "{{" and "}}" stand for braces. No value when
// a placeholder has no value or a brace is malformed.
std::optional<std::string> format_braces(std::string_view text, const TextValues& values);
// Formats a line of parts joined by "·" (a window title), leaving out each
// part whose placeholders all have blank values, with its separator, so a
// missing contact or signature leaves no dangling "·" or bare label. The
// unformatted text when formatting fails.
std::string format_parts(std::string_view text, const TextValues& values);

class UITextManager {
 public:
  // The shared catalogue. The first call creates it; with a store it loads the
  // overrides at once. A later call with a store only replaces the store.
  static UITextManager& instance(std::shared_ptr<TextStore> remote = nullptr);

  // Binds the store and loads its overrides now (start-up, once the
  // deployment settings are read).
  void bind_and_load(std::shared_ptr<TextStore> store);
  // Binds the store without reading it; reload() reads its overrides then
  // (on a background thread, so a slow store holds up nothing). Texts saved
  // meanwhile are kept over what the read brings.
  void bind(std::shared_ptr<TextStore> store);
  void reload();
  // Waits up to `timeout` for the read that bind() left to reload() to end;
  // true when it has (also when it failed: the defaults then stay).
  bool wait_loaded(std::chrono::milliseconds timeout) const;
  // Counts the changes a store read brought: a window built with the texts
  // of one count rebuilds when it sees another.
  uint64_t loaded_changes() const;
  // Called, on the reading thread, after a store read changed the texts.
  // A listener must be quick (post to its own thread) and be removed before
  // what it refers to goes away.
  int add_load_listener(std::function<void()> fn);
  void remove_load_listener(int id);

  // Override (an empty one counts), else default, else the key itself.
  std::string get(const std::string& key) const;
  // The same, formatted with the values; the unformatted text when formatting fails.
  std::string get(const std::string& key, const TextValues& values) const;

  // The overrides become `data`; written to the store when one is bound.
  bool save_all(const std::map<std::string, std::string>& data);
  bool reset();
  // The editor's and the web page's save: the store's document is read again
  // and only `changes` are put into it, so texts saved elsewhere meanwhile
  // (another category, another machine) survive. The changes are in effect in
  // memory even when the store cannot be written. `message` says why it failed.
  Result save_changes(const std::map<std::string, std::string>& changes);
  // reset() with the reason of a failure.
  Result reset_all();
  // (key, current text, default text) for every catalogue key, in order.
  std::vector<std::tuple<std::string, std::string, std::string>> all_items() const;

  std::map<std::string, std::string> custom() const;
  void set_custom(std::map<std::string, std::string> overrides);
  bool has_store() const;
  // Replaces a default text for this run (the signature comes from the
  // deployment settings, not from the catalogue).
  void set_default(const std::string& key, const std::string& text);

  static const char* const DOCUMENT;  // "ui_text.json"

 private:
  UITextManager() = default;
  void load_from_store();

  mutable std::mutex mu_;
  std::map<std::string, std::string> custom_;
  std::map<std::string, std::string> defaults_;  // replaced defaults
  std::shared_ptr<TextStore> remote_;
  unsigned long edits_ = 0;  // saves and replacements of custom_, counted
  bool loaded_ = true;       // no read is pending (bind() leaves one)
  uint64_t load_changes_ = 0;
  mutable std::condition_variable loaded_cv_;
  std::mutex listeners_mu_;  // held while listeners are called, so one removed is never called after
  std::map<int, std::function<void()>> listeners_;
  int next_listener_ = 0;
};

// Shorthand for UITextManager::instance().get(...).
inline std::string T(const std::string& key) { return UITextManager::instance().get(key); }
inline std::string T(const std::string& key, const TextValues& values) {
  return UITextManager::instance().get(key, values);
}

}  // namespace lzk
