// The equipment records that the recycle, auto-recycle and compose scripts are
// written from. Every value is text as the operator typed it; where a rule
// looks at a value's size it uses _num of it.
#pragma once

#include <string>
#include <vector>

namespace lzk {

struct RecycleRecord {
  std::string item;         // the item bought back
  std::string gold;         // 金币 paid
  std::string credit;       // 元宝 paid
  std::string diamond;      // 金刚石 given
  std::string fame;         // 声望 given
  std::string exp;          // 经验 given
  std::string extra_item;   // may be empty
  std::string extra_count;

  bool operator==(const RecycleRecord&) const = default;
};

struct AutoRecycleRecord : RecycleRecord {
  std::string auto_flag = "1";  // "1": recycled automatically, "0": by hand only

  bool operator==(const AutoRecycleRecord&) const = default;
};

struct ItemCount {
  std::string item;
  std::string count;

  bool operator==(const ItemCount&) const = default;
};

struct ComposeRecipe {
  std::string target;
  std::vector<ItemCount> materials;
  std::string gold;
  std::string credit;
  std::string diamond;
  std::string rate;    // success rate in per cent
  std::string level;   // required level, 0 for none
  std::string job;     // "无", "战士", "法师" or "道士"
  std::vector<ItemCount> extras;  // given on success, may be empty

  bool operator==(const ComposeRecipe&) const = default;
};

}  // namespace lzk
