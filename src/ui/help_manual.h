// The built-in user manual (UTF-8), compiled in from help_manual.txt.
#pragma once

namespace lzk {
extern const char* const HELP_MANUAL;
}
