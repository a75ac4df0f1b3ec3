// The registry of fill-in script templates, in the order operators see them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripts/script_builder.h"

namespace lzk {

struct TemplateParam {
  std::string key;
  std::string label;  // shown to the operator
  std::string def;    // default value
};

struct ScriptTemplate {
  std::string category;
  std::string name;  // not unique: lookups by name take the first entry
  std::string desc;
  std::vector<TemplateParam> params;
  // Writes the script from the values of `params`, inserted as they are.
  std::function<std::string(const ScriptParams&)> body;
};

extern const std::vector<ScriptTemplate> SCRIPT_TEMPLATES;

// The first template of that name, or null.
const ScriptTemplate* find_template(std::string_view name);

// The values a body reads: the given ones, and each missing key's default.
ScriptParams template_values(const ScriptTemplate& tpl, const ScriptParams& given);

std::string generate_template(const ScriptTemplate& tpl, const ScriptParams& given);
// None when the index is outside the registry.
std::optional<std::string> generate_template(size_t index, const ScriptParams& given);

}  // namespace lzk
