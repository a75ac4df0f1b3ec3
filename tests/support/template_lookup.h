// Templates found by name, as operators pick them, so a test keeps its
// meaning when entries are added or moved in the registry.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "scripts/script_templates.h"

namespace lzk::test {

// The first registry entry of that name (names repeat; the first one is the
// one a lookup by name gives). Throws when there is none, failing the test.
inline const ScriptTemplate& named_template(std::string_view name) {
  for (const auto& t : SCRIPT_TEMPLATES) {
    if (t.name == name) return t;
  }
  throw std::runtime_error("no template named " + std::string(name));
}

// The registry position of that entry, for the interfaces that take a number.
inline size_t template_index(const ScriptTemplate& t) { return static_cast<size_t>(&t - SCRIPT_TEMPLATES.data()); }

inline const TemplateParam& template_param(const ScriptTemplate& t, std::string_view key) {
  for (const auto& p : t.params) {
    if (p.key == key) return p;
  }
  throw std::runtime_error(t.name + " has no parameter " + std::string(key));
}

}  // namespace lzk::test
