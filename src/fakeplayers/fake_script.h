// The two texts a fake-player deployment writes: the script 假人系统.txt
// and the settings file 假人配置.ini. Lines are joined by "\n" with no
// break after the last one (the deployment writes CRLF).
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "fakeplayers/fake_config.h"

namespace lzk {

// The fake count as a whole number from 1 to 1000 (blanks around it allowed);
// no value otherwise.
std::optional<int> fake_count(const std::string& text);
extern const char* const FAKE_COUNT_ERROR;  // "假人数量必须是 1 到 1000 之间的整数"

// The script. `time` is "%Y-%m-%d %H:%M:%S", `engine` the detected engine.
// Refused (FAKE_COUNT_ERROR) when the count is not a whole number 1–1000.
Result fake_script(const FakeConfig& c, const std::string& password, const std::string& engine,
                   const std::string& time, std::string& out);
// The settings file (the password is not in it).
std::string fake_ini(const FakeConfig& c);

}  // namespace lzk
