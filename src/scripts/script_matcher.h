// Picks a template from a free-text request such as "做一个每日签到NPC".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lzk {

struct DescScript {
  std::optional<std::string> script;  // none when the description is blank
  std::string note;                   // what was matched, for the operator
};

// The first rule whose keyword the description contains (case-sensitive)
// names the template, which is written with its defaults; with no match the
// blank template is written with the label main.
DescScript generate_script_from_desc(std::string_view desc);

}  // namespace lzk
