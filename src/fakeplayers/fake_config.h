// The settings of the fake-player window, as the operator typed them, and
// their JSON form (the saved configuration and the command line's input).
#pragma once

#include <array>
#include <string>

#include "base/json_fwd.h"

namespace lzk {

struct FakeConfig {
  std::string birth_map = "3", birth_x1 = "324", birth_x2 = "340", birth_y1 = "323", birth_y2 = "339";
  std::string town_map = "0", town_x1 = "324", town_x2 = "340", town_y1 = "323", town_y2 = "339";
  std::string count = "50";
  std::string login_interval = "8";
  std::string start_level = "50";
  std::string start_gold = "0";
  std::string hunt_chance = "10";
  std::string run_interval = "10000-50000";
  std::string hunt_interval = "10000-300000";
  std::string bag_clear = "10";
  std::string target_dir = default_target_dir();
  std::array<bool, 2> sexes{true, true};                // 男, 女
  std::array<bool, 3> classes{true, true, true};        // 战士, 法师, 道士
  std::array<bool, 4> switches{true, true, true, true};  // FAKE_SWITCHES order

  // ~/MirServer (the home folder of the user running the program).
  static std::string default_target_dir();
};

inline constexpr std::array<const char*, 2> FAKE_SEXES = {"男", "女"};
inline constexpr std::array<const char*, 3> FAKE_CLASSES = {"战士", "法师", "道士"};
inline constexpr std::array<const char*, 4> FAKE_SWITCHES = {"假人领取福利", "假人随机跑动", "假人自动复活", "假人下图打怪"};

// One key per field in snake_case; sexes and classes as arrays of the
// labels that are on, switches as an object from label to true/false.
Json fake_config_json(const FakeConfig& c);
// Keys that are missing keep the window's defaults; a string is taken as
// it is and a number as its decimal text. False with a Chinese reason in
// `error` when the document is not an object or a value has the wrong type.
bool fake_config_from_json(const Json& j, FakeConfig& out, std::string& error);

}  // namespace lzk
