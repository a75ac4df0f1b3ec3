/*
 * Turns a FakeConfig into two texts: the engine script that creates and animates the fake players,
 * and the settings file recording the chosen values. fake_script checks the count first, then
 * fills a Script line buffer by calling section and block, so the order of those calls is the
 * order of the labels in the result. Random choices go through Script::chain, which nests RANDOM
 * tests. The count is the one setting parsed as a number; settings are pasted into both texts as
 * typed. fake_ini is independent of the script and does no checking of its own.
 */
#include "fakeplayers/fake_script.h"

#include <functional>
#include <vector>

#include "base/number_text.h"
#include "base/unicode_text.h"

namespace lzk {

const char* const FAKE_COUNT_ERROR = "假人数量必须是 1 到 1000 之间的整数";

// The range test runs on the wide value, before the cast, so a huge number cannot wrap into the
// accepted range. "0" and "1001" both give no value, as does text that read_whole cannot read.
std::optional<int> fake_count(const std::string& text) {
  auto n = read_whole(text);
  if (!n || *n < 1 || *n > 1000) return std::nullopt;
  return static_cast<int>(*n);
}

namespace {

// Fake number j takes entry j - 1. The size is repeated as the limit 20 in the creation section,
// so a change to one needs the other.
const char* const kNames[20] = {"战神归来", "铁血战士", "独孤求败", "笑傲江湖", "风云再起", "天龙八部", "射雕英雄",
                                "神雕大侠", "倚天屠龙", "侠客行",   "碧血剑",   "鹿鼎记",   "雪山飞狐", "连城诀",
                                "白马啸西风", "鸳鸯刀", "越女剑",   "剑魔独孤", "剑神卓凌昭", "剑圣风清扬"};

// One GIVE line's item and its amount. Bracelets and rings carry 2, the other pieces 1.
struct Gear {
  const char* item;
  int count;
};
const std::vector<Gear> kWarrior = {{"裁决之杖", 1}, {"圣战头盔", 1}, {"圣战项链", 1},
                                    {"圣战手镯", 2}, {"圣战戒指", 2}, {"战神盔甲", 1}};
const std::vector<Gear> kMage = {{"骨玉权杖", 1}, {"法神头盔", 1}, {"法神项链", 1},
                                 {"法神手镯", 2}, {"法神戒指", 2}, {"法神披风", 1}};
const std::vector<Gear> kTaoist = {{"龙纹剑", 1},   {"天尊头盔", 1}, {"天尊项链", 1},
                                   {"天尊手镯", 2}, {"天尊戒指", 2}, {"天尊道袍", 1}};

// Complete script lines: the part after ";" travels into the script as a comment naming the map.
const char* const kMaps[10] = {"MAPMOVE 3 330 330  ; 沃玛寺庙",  "MAPMOVE 5 150 150  ; 祖玛寺庙",
                               "MAPMOVE 7 100 100  ; 赤月峡谷",  "MAPMOVE 9 200 200  ; 魔龙岭",
                               "MAPMOVE 11 180 180  ; 牛魔寺庙", "MAPMOVE 13 160 160  ; 骨魔洞",
                               "MAPMOVE 15 140 140  ; 尸魔洞",   "MAPMOVE 17 120 120  ; 蜈蚣洞",
                               "MAPMOVE 19 110 110  ; 猪洞",     "MAPMOVE 21 100 100  ; BOSS之家"};
const char* const kChats[10] = {"有人组队打怪吗？", "出售裁决之杖，要的密我", "收圣战套，有的联系", "今天爆了个好东西！",
                                "有没有人去打BOSS？", "行会收人，活跃的来", "有人一起攻沙吗？", "终于升到40级了！",
                                "这个游戏真好玩", "新手求指导"};
const char* const kStalls[5] = {"出售裁决之杖 500万金币", "出售圣战套 1000万金币", "出售法神套 800万金币",
                                "出售天尊套 600万金币", "出售强效太阳水 5000金币/瓶"};
// Each entry doubles as the tail of a label: the main loop writes "GOTO @假人系统_" plus the entry. It
// must match a section label below character for character, so renaming or adding a behaviour
// means changing both places.
const char* const kBehaviours[12] = {"随机跑动", "世界聊天", "下图打怪", "自动摆摊", "行会活动", "自动PK",
                                     "自动吃药", "自动拾取", "自动回收", "自动升级", "上下线模拟", "自动复活"};

// Lines at their indentation; an alternative or a branch writes itself at
// the indentation it is given.
class Script {
 public:
  using Emit = std::function<void(int)>;
  // The indent must not be negative, since the cast to size_t would turn it into an enormous
  // length.
  void add(int indent, const std::string& text) { lines_.push_back(std::string(static_cast<size_t>(indent), ' ') + text); }
  void blank() { lines_.emplace_back(); }
  void rule() { lines_.push_back("; " + std::string(60, '=')); }
  void banner(const std::string& title) {
    rule();
    lines_.push_back(";  " + title);
    rule();
  }
  // The test at b, #ACT, the then-lines at b+4 and, with an else part,
  // #ELSEACT and the else-lines at b+4.
  void choice(int b, const std::string& test, const Emit& then, const Emit& otherwise = {}) {
    add(b, test);
    add(b, "#ACT");
    then(b + 4);
    // An empty std::function tests false, so leaving out the argument leaves out the whole
    // #ELSEACT part.
    if (otherwise) {
      add(b, "#ELSEACT");
      otherwise(b + 4);
    }
  }
  // RANDOM k over the first alternative, the chain of the rest as else part.
  void chain(int b, const std::vector<Emit>& alts, size_t from = 0) {
    // Counts the alternatives still open, which makes the choice even if RANDOM n holds once in n.
    // With three, the first is tested with RANDOM 3, the second with RANDOM 2 in the else part,
    // and the third needs no test: 1/3, then 2/3 × 1/2 = 1/3, then the remaining 1/3. The list
    // must hold at least one entry, as an empty one would be indexed out of range.
    const size_t left = alts.size() - from;
    if (left == 1) {
      alts[from](b);
      return;
    }
    // Capturing alts by reference works because choice runs the lambda before returning. Each
    // level goes four columns deeper, so a chain of ten started at column 4 ends at column 40.
    choice(b, "RANDOM " + std::to_string(left), alts[from], [&, from](int i) { chain(i, alts, from + 1); });
  }
  void chain_lines(int b, const std::vector<std::string>& lines) {
    std::vector<Emit> alts;
    for (const auto& l : lines) alts.push_back([this, l](int i) { add(i, l); });
    chain(b, alts);
  }
  std::string text() const { return join_lines(lines_); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

// Leaves `out` untouched when the count is refused. The password is placed unchanged in the two
// CREATEUSER lines, the one in the creation section and the one in the add command, and nowhere
// else.
Result fake_script(const FakeConfig& c, const std::string& password, const std::string& engine,
                   const std::string& time, std::string& out) {
  auto count = fake_count(c.count);
  if (!count) return Result::error(FAKE_COUNT_ERROR);
  Script s;
  // Makes an Emit that writes a fixed list of lines. The list is captured by copy because the
  // returned lambda outlives this call, while s is held by reference and must outlive the lambda.
  auto lines = [&s](std::vector<std::string> ls) {
    return [&s, ls](int i) {
      for (const auto& l : ls) s.add(i, l);
    };
  };
  // Header.
  s.rule();
  s.add(0, ";  假人系统脚本 - 全面增强版");
  s.add(0, ";  由岚舟传奇引擎工具生成");
  s.add(0, ";  生成时间：" + time);
  s.add(0, ";  引擎类型：" + engine);
  s.add(0, ";  假人数量：" + c.count);
  s.rule();
  s.blank();

  // Writes one labelled routine: banner, label, #IF with its conditions, #ACT, then an optional
  // #ELSEACT. The actions callback appends straight to s, so it has to run exactly between #ACT
  // and the else part. An empty condition list leaves a bare #IF.
  auto section = [&s](const std::string& title, const std::string& label, const std::vector<std::string>& cond,
                      const std::function<void()>& actions, const std::vector<std::string>& otherwise = {}) {
    s.banner(title);
    s.add(0, label);
    s.add(0, "#IF");
    for (const auto& l : cond) s.add(4, l);
    s.add(0, "#ACT");
    actions();
    if (!otherwise.empty()) {
      s.add(0, "#ELSEACT");
      for (const auto& l : otherwise) s.add(4, l);
    }
    s.blank();
  };

  section("全局变量定义", "[@假人系统_变量初始化]", {}, [&] {
    for (const char* l : {"VAR Integer 全局 假人总数", "VAR Integer 全局 假人在线数", "VAR Integer 全局 假人系统状态",
                          "VAR String 全局 假人名字列表", "MOV 全局 假人总数 0", "MOV 全局 假人在线数 0",
                          "MOV 全局 假人系统状态 0", "SENDMSG 0 【假人系统】全局变量初始化完成"}) {
      s.add(4, l);
    }
  });
  section("假人系统启动", "[@假人系统启动]", {"EQUAL 全局 假人系统状态 0"}, [&] {
    // A braced list in a range-for needs one common element type. The last entry is a std::string
    // from concatenation, so the literals are wrapped to match it.
    for (std::string l : {std::string("MOV 全局 假人系统状态 1"), std::string("SENDMSG 0 【假人系统】正在启动假人系统..."),
                          std::string("GOTO @假人系统_变量初始化"), std::string("GOTO @假人系统_批量创建"),
                          std::string("GOTO @假人系统_活动循环"),
                          "SENDMSG 0 【假人系统】启动完成！共 " + c.count + " 个假人"}) {
      s.add(4, l);
    }
  }, {"SENDMSG 0 【假人系统】假人系统已在运行中"});
  // Works as a loop by jumping back to its own label until the total reaches the count. The total
  // is raised before it is copied to M0, so numbering starts at 1: with a count of 3 the passes
  // see totals 0, 1 and 2 and create numbers 1, 2 and 3, then the test fails and the else message
  // is sent.
  section("批量创建假人", "[@假人系统_批量创建]", {"LESS 全局 假人总数 " + c.count}, [&] {
    s.add(4, "INC 全局 假人总数 1");
    s.add(4, "; 从名字库随机选择名字");
    s.add(4, "MOV M0 全局 假人总数");
    // Writes no more name tests than there are fakes or names, which also keeps kNames[j - 1]
    // inside the table. A count of 5 gives tests for 1 to 5; a count of 25 gives twenty tests, and
    // the closing #ELSEACT carries the FORMATSTR line that builds a numbered name.
    const int k = std::min(*count, 20);
    s.add(4, "IF EQUAL M0 1");
    s.add(4, "#ACT");
    s.add(8, std::string("MOV M1 ") + kNames[0]);
    for (int j = 2; j <= k; ++j) {
      s.add(4, "#ELSEACT");
      s.add(8, "IF EQUAL M0 " + std::to_string(j));
      s.add(8, "#ACT");
      s.add(12, std::string("MOV M1 ") + kNames[j - 1]);
    }
    s.add(4, "#ELSEACT");
    s.add(8, "FORMATSTR M1 \"假人_%04d\" M0");
    s.add(4, "; 随机性别");
    s.chain_lines(4, {"MOV M2 男", "MOV M2 女"});
    s.add(4, "; 随机职业");
    s.chain_lines(4, {"MOV M3 战士", "MOV M3 法师", "MOV M3 道士"});
    s.add(4, "; 创建假人账号");
    // M1, M2 and M3 must be set by this point, as this line reads name, sex and class from them.
    // The equipment routine reached by GOTO further down reads M1 and M3 again, so they must not
    // be reused in between.
    s.add(4, "CREATEUSER M1 " + password + " M2 M3");
    s.add(4, "; 设置假人属性");
    s.add(4, "SETLEVEL M1 " + c.start_level);
    s.add(4, "SETGOLD M1 " + c.start_gold);
    s.add(4, "; 给假人初始装备");
    s.add(4, "GOTO @假人系统_给装备");
    s.add(4, "; 传送假人到出生点");
    // X and Y are drawn separately, each from its two configured values, so the spawn point is one
    // of four corners and not a point between them. With X 320 or 340 and Y 260 or 280, (320, 280)
    // is possible but (330, 270) is not.
    s.chain_lines(4, {"MOV N1 " + c.birth_x1, "MOV N1 " + c.birth_x2});
    s.chain_lines(4, {"MOV N2 " + c.birth_y1, "MOV N2 " + c.birth_y2});
    s.add(4, "MAPMOVE M1 " + c.birth_map + " N1 N2");
    s.add(4, "INC 全局 假人在线数 1");
    s.add(4, "SENDMSG 0 【假人系统】假人 %M1 已创建（%M2 %M3 等级" + c.start_level + "）在线数：%全局 假人在线数");
    s.add(4, "; 延迟创建下一个");
    s.add(4, "DELAY 2000");
    s.add(4, "GOTO @假人系统_批量创建");
  }, {"SENDMSG 0 【假人系统】所有假人创建完成，共 " + c.count + " 个"});
  section("给假人初始装备", "[@假人系统_给装备]", {}, [&] {
    // The returned lambda keeps a reference to the gear table, which is fine for the constants
    // above but would dangle with a temporary list.
    auto gear = [&s](const std::vector<Gear>& g) {
      return [&s, &g](int i) {
        for (const auto& x : g) s.add(i, std::string("GIVE M1 ") + x.item + " " + std::to_string(x.count));
      };
    };
    s.add(4, "; 根据职业给不同装备");
    // The Taoist set is the final else part, so it goes to whatever is neither 战士 nor 法师.
    s.choice(4, "IF EQUAL M3 战士", gear(kWarrior),
             [&](int i) { s.choice(i, "IF EQUAL M3 法师", gear(kMage), gear(kTaoist)); });
    s.add(4, "; 给药水");
    s.add(4, "GIVE M1 强效太阳水 10");
    s.add(4, "GIVE M1 疗伤药 10");
    s.add(4, "GIVE M1 魔法药 10");
    s.add(4, "; 自动穿戴");
    s.add(4, "AUTOEQUIP M1");
  });
  // Repeats by jumping to its own label after the delay, which tests the state again on each pass.
  // The stop routine relies on this: setting the state to 0 makes the next test fail.
  section("假人活动主循环", "[@假人系统_活动循环]", {"EQUAL 全局 假人系统状态 1"}, [&] {
    for (const char* b : kBehaviours) {
      s.add(4, std::string("; 假人") + b);
      s.add(4, std::string("GOTO @假人系统_") + b);
    }
    s.add(4, "DELAY 10000");
    s.add(4, "GOTO @假人系统_活动循环");
  });
  section("假人随机跑动", "[@假人系统_随机跑动]", {"RANDOM 50"}, [&] {
    s.add(4, "; 在主城范围内随机移动");
    // Picks one of the four corners of the town area, in the same way as the spawn point.
    s.chain_lines(4, {"MOV N1 " + c.town_x1, "MOV N1 " + c.town_x2});
    s.chain_lines(4, {"MOV N2 " + c.town_y1, "MOV N2 " + c.town_y2});
    s.add(4, "MAPMOVE " + c.town_map + " N1 N2");
  });
  section("假人世界聊天", "[@假人系统_世界聊天]", {"RANDOM 30"}, [&] {
    s.add(4, "; 随机选择聊天内容");
    std::vector<std::string> chats;
    for (const char* t : kChats) chats.push_back(std::string("SENDMSG 0 【世界】") + t);
    s.chain_lines(4, chats);
  });
  // The number after RANDOM is hunt_chance as typed; the other behaviours have theirs fixed in the
  // code.
  section("假人下图打怪（多地图随机）", "[@假人系统_下图打怪]", {"RANDOM " + c.hunt_chance}, [&] {
    s.add(4, "; 随机选择打怪地图");
    s.chain_lines(4, std::vector<std::string>(std::begin(kMaps), std::end(kMaps)));
    for (const char* l : {"; 自动攻击附近怪物", "AUTOATTACK", "; 自动拾取", "GOTO @假人系统_自动拾取", "; 60秒后回城",
                          "DELAY 60000"}) {
      s.add(4, l);
    }
    // The return trip uses the first town corner without a random choice, as the revive routine
    // and the add command do.
    s.add(4, "MAPMOVE " + c.town_map + " " + c.town_x1 + " " + c.town_y1);
  });
  section("假人自动摆摊", "[@假人系统_自动摆摊]", {"RANDOM 20"}, [&] {
    s.add(4, "; 假人在主城摆摊");
    // Only the map comes from the settings; the stall position 300 300 is fixed.
    s.add(4, "MAPMOVE " + c.town_map + " 300 300");
    s.add(4, "; 随机摆摊物品");
    std::vector<std::string> stalls;
    for (const char* t : kStalls) stalls.push_back(std::string("SENDMSG 0 【摆摊】") + t);
    s.chain_lines(4, stalls);
    s.add(4, "; 摆摊30秒");
    s.add(4, "DELAY 30000");
  });
  section("假人行会活动", "[@假人系统_行会活动]", {"RANDOM 15"}, [&] {
    s.add(4, "; 假人创建或加入行会");
    s.chain(4, {lines({"; 创建行会", "SENDMSG 0 【行会】假人创建了行会：兄弟联盟"}),
                lines({"; 加入行会", "SENDMSG 0 【行会】假人加入了行会：天下第一会"})});
    s.add(4, "; 行会聊天");
    s.chain_lines(4, {"SENDMSG 0 【行会】兄弟们，今晚攻沙！", "SENDMSG 0 【行会】有人一起打BOSS吗？",
                      "SENDMSG 0 【行会】行会收人，待遇优厚！"});
  });
  section("假人自动PK", "[@假人系统_自动PK]", {"RANDOM 10"}, [&] {
    s.add(4, "; 假人之间自动PK");
    s.add(4, "SENDMSG 0 【PK】假人之间发起了PK！");
    s.add(4, "; 自动使用技能");
    s.chain_lines(4, {"SENDMSG 0 【技能】战士使用了烈火剑法！", "SENDMSG 0 【技能】法师使用了冰咆哮！",
                      "SENDMSG 0 【技能】道士使用了灵魂火符！"});
    s.add(4, "; PK 10秒");
    s.add(4, "DELAY 10000");
    s.add(4, "; 随机胜负");
    s.chain_lines(4, {"SENDMSG 0 【PK】假人A获胜！", "SENDMSG 0 【PK】假人B获胜！"});
    s.add(4, "; 失败者自动复活");
    s.add(4, "GOTO @假人系统_自动复活");
  });
  section("假人自动吃药", "[@假人系统_自动吃药]", {"RANDOM 40"}, [&] {
    s.add(4, "; 假人血量低时自动吃药");
    // Each later test sits in the else part of the one before, so one pass uses at most one
    // potion. The innermost choice has no else part, so a pass where no test holds does nothing.
    s.choice(4, "CHECKHP 50", lines({"USEITEM 强效太阳水", "SENDMSG 0 【吃药】假人使用了强效太阳水"}), [&](int i) {
      s.choice(i, "CHECKHP 30", lines({"USEITEM 疗伤药", "SENDMSG 0 【吃药】假人使用了疗伤药"}), [&](int j) {
        s.choice(j, "CHECKMP 30", lines({"USEITEM 魔法药", "SENDMSG 0 【吃药】假人使用了魔法药"}));
      });
    });
  });
  section("假人自动拾取", "[@假人系统_自动拾取]", {}, [&] {
    s.add(4, "; 假人自动拾取地面物品");
    s.add(4, "AUTOPICKUP");
    s.choice(4, "RANDOM 30", lines({"SENDMSG 0 【拾取】假人拾取了一件物品"}));
  });
  section("假人自动回收", "[@假人系统_自动回收]", {"RANDOM 25"}, [&] {
    s.add(4, "; 假人背包满时自动回收");
    s.choice(4, "CHECKBAGFULL",
             lines({"; 回收普通装备", "SENDMSG 0 【回收】假人回收了一批普通装备，获得10万金币", "GIVE 金币 100000"}),
             [&](int i) {
               s.add(i, "; 回收多余药水");
               s.choice(i, "RANDOM 50", lines({"SENDMSG 0 【回收】假人回收了多余药水，获得5万金币", "GIVE 金币 50000"}));
             });
  });
  section("假人自动升级", "[@假人系统_自动升级]", {"RANDOM 20"}, [&] {
    for (const char* l : {"; 假人打怪获得经验自动升级", "ADDLEVEL 1", "SENDMSG 0 【升级】恭喜假人升级了！当前等级：%LEVEL",
                          "; 学习新技能"}) {
      s.add(4, l);
    }
    s.choice(4, "RANDOM 3", lines({"SENDMSG 0 【技能】假人学会了新技能！"}));
  });
  section("假人上下线模拟", "[@假人系统_上下线模拟]", {"RANDOM 10"}, [&] {
    s.add(4, "; 模拟假人上下线");
    // The offline branch lowers the online count and raises it again after the delay, so the two
    // lines must stay paired or the count drifts.
    s.choice(4, "RANDOM 2",
             lines({"; 假人下线", "DEC 全局 假人在线数 1", "SENDMSG 0 【上下线】假人下线了，当前在线：%全局 假人在线数",
                    "; 5秒后上线", "DELAY 5000", "INC 全局 假人在线数 1",
                    "SENDMSG 0 【上下线】假人上线了，当前在线：%全局 假人在线数"}),
             lines({"; 假人换地图", "SENDMSG 0 【上下线】假人切换了地图"}));
  });
  section("假人自动复活", "[@假人系统_自动复活]", {"CHECKDEAD"}, [&] {
    s.add(4, "; 假人死亡后自动复活");
    s.add(4, "REVIVE");
    s.add(4, "MAPMOVE " + c.town_map + " " + c.town_x1 + " " + c.town_y1);
    for (const char* l : {"; 恢复血量和魔法", "FULLHP", "FULLMP", "SENDMSG 0 【复活】假人已自动复活并返回主城"}) s.add(4, l);
  });
  section("假人系统停止", "[@假人系统停止]", {"EQUAL 全局 假人系统状态 1"}, [&] {
    for (const char* l : {"MOV 全局 假人系统状态 0", "SENDMSG 0 【假人系统】正在停止假人系统...", "; 踢掉所有假人",
                          "KICKALL 假人_", "MOV 全局 假人在线数 0", "SENDMSG 0 【假人系统】已停止，所有假人已下线"}) {
      s.add(4, l);
    }
  }, {"SENDMSG 0 【假人系统】假人系统未在运行"});

  s.banner("GM命令管理");
  // A lighter section for commands sharing a single banner: no condition and no else part.
  auto block = [&s](const std::string& label, const std::vector<std::string>& ls) {
    s.add(0, label);
    s.add(0, "#IF");
    s.add(0, "#ACT");
    for (const auto& l : ls) s.add(4, l);
    s.blank();
  };
  block("[@假人系统_状态]",
        {"SENDMSG 0 【假人系统】状态：%全局 假人系统状态 | 总数：%全局 假人总数 | 在线：%全局 假人在线数"});
  // The total is raised before the name is formatted from it, so a total of 20 yields number 21.
  // Names here skip the name table, and sex and class are fixed to 男 and 战士.
  block("[@假人系统_添加]",
        {"INC 全局 假人总数 1", "FORMATSTR M1 \"假人_%04d\" 全局 假人总数", "CREATEUSER M1 " + password + " 男 战士",
         "SETLEVEL M1 " + c.start_level, "MAPMOVE M1 " + c.town_map + " " + c.town_x1 + " " + c.town_y1,
         "INC 全局 假人在线数 1", "SENDMSG 0 【假人系统】已添加假人：%M1"});
  block("[@假人系统_删除]", {"KICKALL 假人_", "MOV 全局 假人在线数 0", "SENDMSG 0 【假人系统】已删除所有假人"});
  s.blank();
  s.banner("脚本结束");
  out = s.text();
  return Result::done();
}

// The bool arrays are read by position: sexes as male, female; classes as warrior, mage, Taoist;
// switches as welfare, running, revival, hunting. The map and coordinate keys occur twice with the
// same names, so only the section header above them tells spawn from town. Empty entries become
// the blank lines between sections.
std::string fake_ini(const FakeConfig& c) {
  auto on = [](bool b) { return std::string(b ? "1" : "0"); };
  std::vector<std::string> l = {"[假人系统配置]", "; 由岚舟传奇引擎工具生成", "; 请勿手动修改，如需修改请使用工具重新生成", "",
                                "[基本设置]", "假人数量=" + c.count, "上线间隔=" + c.login_interval,
                                "初始等级=" + c.start_level, "初始金币=" + c.start_gold, "下图几率=" + c.hunt_chance,
                                "跑动间隔=" + c.run_interval, "下图间隔=" + c.hunt_interval, "清理包裹=" + c.bag_clear, "",
                                "[出生点]", "地图=" + c.birth_map, "坐标X1=" + c.birth_x1, "坐标X2=" + c.birth_x2,
                                "坐标Y1=" + c.birth_y1, "坐标Y2=" + c.birth_y2, "",
                                "[活动主城]", "地图=" + c.town_map, "坐标X1=" + c.town_x1, "坐标X2=" + c.town_x2,
                                "坐标Y1=" + c.town_y1, "坐标Y2=" + c.town_y2, "",
                                "[开放设置]", "开放男=" + on(c.sexes[0]), "开放女=" + on(c.sexes[1]),
                                "开放战士=" + on(c.classes[0]), "开放法师=" + on(c.classes[1]), "开放道士=" + on(c.classes[2]), "",
                                "[功能开关]", "领取福利=" + on(c.switches[0]), "随机跑动=" + on(c.switches[1]),
                                "自动复活=" + on(c.switches[2]), "下图打怪=" + on(c.switches[3]), "",
                                "[版本目录]", "目录=" + c.target_dir};
  return join_lines(l);
}

}  // namespace lzk
