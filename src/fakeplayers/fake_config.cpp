/*
 * Converts the fake-player settings to and from JSON. One table of key and member pairs drives
 * both directions for the text fields, so writer and reader can't disagree about a name. The
 * reader starts from a default config, overwrites what the document supplies and hands the result
 * over only once everything has passed. Top-level keys it does not know are ignored, while unknown
 * labels inside sexes, classes or switches are errors.
 */
#include "fakeplayers/fake_config.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace lzk {

// An empty home folder gives "./MirServer", relative to the current directory; "/home/a" gives
// "/home/a/MirServer".
std::string FakeConfig::default_target_dir() {
  const std::string home = platform::home_folder();
  return (home.empty() ? std::string(".") : home) + "/MirServer";
}

namespace {

// A text field missing from this table is neither saved nor loaded, and nothing reports it.
std::vector<std::pair<const char*, std::string FakeConfig::*>> text_fields() {
  return {{"birth_map", &FakeConfig::birth_map},
          {"birth_x1", &FakeConfig::birth_x1},
          {"birth_x2", &FakeConfig::birth_x2},
          {"birth_y1", &FakeConfig::birth_y1},
          {"birth_y2", &FakeConfig::birth_y2},
          {"town_map", &FakeConfig::town_map},
          {"town_x1", &FakeConfig::town_x1},
          {"town_x2", &FakeConfig::town_x2},
          {"town_y1", &FakeConfig::town_y1},
          {"town_y2", &FakeConfig::town_y2},
          {"count", &FakeConfig::count},
          {"login_interval", &FakeConfig::login_interval},
          {"start_level", &FakeConfig::start_level},
          {"start_gold", &FakeConfig::start_gold},
          {"hunt_chance", &FakeConfig::hunt_chance},
          {"run_interval", &FakeConfig::run_interval},
          {"hunt_interval", &FakeConfig::hunt_interval},
          {"bag_clear", &FakeConfig::bag_clear},
          {"target_dir", &FakeConfig::target_dir}};
}

// A missing key leaves `out` as it was, so the caller's defaults stand. On failure `out` may be
// half filled, which is why the caller passes a scratch config.
template <size_t N>
bool read_labels(const Json& j, const char* key, const std::array<const char*, N>& labels, std::array<bool, N>& out,
                 std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) {
    error = std::string("配置项 ") + key + " 应为数组";
    return false;
  }
  // The array names only the labels that are on, so the defaults must be cleared first: ["女"] ends
  // as {false, true} and [] as all off.
  out.fill(false);
  for (const auto& v : *it) {
    bool known = false;
    for (size_t i = 0; i < N; ++i) {
      // The type test comes first because get<std::string>() throws on anything but a string. An
      // element such as 1 stays unknown and is quoted in the error; a repeated label just sets its
      // flag again.
      if (v.is_string() && v.get<std::string>() == labels[i]) out[i] = known = true;
    }
    if (!known) {
      error = std::string("配置项 ") + key + " 含有无法识别的值：" + v.dump();
      return false;
    }
  }
  return true;
}

}  // namespace

Json fake_config_json(const FakeConfig& c) {
  Json j = Json::object();
  for (const auto& [key, field] : text_fields()) j[key] = c.*field;
  Json sexes = Json::array(), classes = Json::array(), switches = Json::object();
  for (size_t i = 0; i < FAKE_SEXES.size(); ++i) {
    if (c.sexes[i]) sexes.push_back(FAKE_SEXES[i]);
  }
  for (size_t i = 0; i < FAKE_CLASSES.size(); ++i) {
    if (c.classes[i]) classes.push_back(FAKE_CLASSES[i]);
  }
  for (size_t i = 0; i < FAKE_SWITCHES.size(); ++i) switches[FAKE_SWITCHES[i]] = c.switches[i];
  j["sexes"] = sexes;
  j["classes"] = classes;
  j["switches"] = switches;
  return j;
}

// On false, `out` is untouched, because all the work happens in the local `c`.
bool fake_config_from_json(const Json& j, FakeConfig& out, std::string& error) {
  if (!j.is_object()) {
    error = "配置文件的内容应为 JSON 对象";
    return false;
  }
  FakeConfig c;
  for (const auto& [key, field] : text_fields()) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    if (it->is_string()) {
      c.*field = it->get<std::string>();
    } else if (it->is_number_integer() || it->is_number_unsigned()) {
      // The number 50 is stored as the text "50", the same as if the document held a string.
      c.*field = it->dump();
    } else if (it->is_number_float()) {
      c.*field = it->dump();  // shortest form that reads back as the same number
    } else {
      // A null lands here too: "count": null is an error, not a request for the default.
      error = std::string("配置项 ") + key + " 应为文字或数字";
      return false;
    }
  }
  if (!read_labels(j, "sexes", FAKE_SEXES, c.sexes, error)) return false;
  if (!read_labels(j, "classes", FAKE_CLASSES, c.classes, error)) return false;
  if (auto it = j.find("switches"); it != j.end()) {
    if (!it->is_object()) {
      error = "配置项 switches 应为对象";
      return false;
    }
    // Unlike the two arrays, a label left out keeps its default: {"假人随机跑动": false} turns off that
    // one switch and leaves the other three on.
    for (const auto& [label, on] : it->items()) {
      bool known = false;
      for (size_t i = 0; i < FAKE_SWITCHES.size(); ++i) {
        if (label == FAKE_SWITCHES[i]) {
          if (!on.is_boolean()) {
            error = "配置项 switches 的值应为 true 或 false：" + label;
            return false;
          }
          c.switches[i] = on.get<bool>();
          known = true;
        }
      }
      if (!known) {
        error = "配置项 switches 含有无法识别的开关：" + label;
        return false;
      }
    }
  }
  out = std::move(c);
  return true;
}

}  // namespace lzk
