// The operator's own odds schemes (custom_schemes.json beside the program's
// settings) next to the preset ones.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "core/rates.h"

namespace lzk {

struct SchemeEntry {
  Scheme scheme;
  bool custom = false;
  std::string created;  // custom schemes: "2024-05-01 13:07"
  // "[内置] 名称" or "[自定义] 名称".
  std::string label() const;
};

class SchemeStore {
 public:
  // custom_schemes.json in the program's base folder.
  static std::filesystem::path default_path();
  explicit SchemeStore(std::filesystem::path path = default_path());
  ~SchemeStore();
  SchemeStore(SchemeStore&&) noexcept;
  SchemeStore& operator=(SchemeStore&&) noexcept;

  // Reads the file. A missing file is an empty set; a file that cannot be
  // read, does not parse or is not an object gives a warning and an empty
  // set, and is moved aside (never written over) before the next save.
  Result load();
  const std::filesystem::path& path() const { return path_; }

  // Presets first, in their order, then custom schemes in the file's order.
  std::vector<SchemeEntry> list() const;
  std::optional<Scheme> custom(const std::string& name) const;
  // A preset wins a name both have; "custom:NAME" picks the custom one.
  std::optional<Scheme> find(const std::string& name) const;

  // Creates or replaces (in place) the custom scheme; the name is trimmed.
  // `created` is the time text to store ("" for now).
  Result save(const std::string& name, const std::array<double, 5>& mult, const std::string& created = {});
  Result remove(const std::string& name);

 private:
  Result write(const std::string& done_message);
  std::filesystem::path path_;
  std::unique_ptr<Json> doc_;  // the document as read, members in their order
  std::string unreadable_;  // why the file could not be read ("" when it could)
};

}  // namespace lzk
