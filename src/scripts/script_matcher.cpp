#include "scripts/script_matcher.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "scripts/script_templates.h"

namespace lzk {
namespace {

struct MatchRule {
  std::vector<std::string_view> keywords;
  std::string_view name;
  // When the description also holds `also`, the rule names `alt_name` instead.
  std::string_view also = {};
  std::string_view alt_name = {};
};

// Tested in order and the first match wins, so broad words early in the list
// take precedence over more specific ones further down. Some rules stand where
// they do to hold operators' words that a broad word would otherwise take:
// "发飞鞋" hands an item out daily and is no teleport (飞), "攻沙" is the
// siege and not the guild (行会), a pet or mount upgrade is not an equipment
// upgrade (升级).
const std::vector<MatchRule> kRules = {
    {{"飞鞋"}, "每日签到"},
    {{"随机传送", "随机飞", "随机移动"}, "随机传送NPC"},
    {{"回城卷", "回城", "回城石"}, "回城卷脚本"},
    {{"组队传送", "全队传送", "团队传送"}, "组队传送NPC"},
    {{"多地点", "多个传送", "选择传送", "多地"}, "多地点选择传送"},
    {{"传送", "传送员", "传送NPC", "地图传送", "移动", "飞", "带我去", "送我去", "去盟重", "去比奇"}, "单传送NPC"},
    {{"签到", "每日签到", "打卡", "每天签到"}, "每日签到"},
    {{"抽奖", "抽", "幸运", "概率"}, "抽奖NPC"},
    {{"在线奖励", "在线时长", "挂机奖励", "在线领", "在线挂机", "挂机领"}, "在线时长奖励"},
    {{"新手礼包", "新人礼包", "新手福利"}, "等级礼包"},
    {{"等级奖励", "升级奖励", "等级礼包", "升级礼包"}, "等级奖励"},
    {{"首充", "首充奖励", "首次充值", "首冲"}, "首充奖励"},
    {{"答题", "答题活动", "答题比赛", "知识问答"}, "答题活动"},
    {{"摇钱树", "财神", "摇金币", "金币树"}, "摇钱树财神"},
    {{"连环任务", "连环", "多步骤任务", "连续任务"}, "连环任务"},
    {{"日常任务", "日常", "每日任务", "日任务"}, "日常任务"},
    {{"任务", "收集任务", "交付任务", "接任务"}, "简单任务NPC"},
    {{"自动回收", "一键回收", "自动分解"}, "自动回收脚本"},
    {{"回收", "装备回收", "卖装备", "回收装备", "分解"}, "装备回收NPC"},
    {{"合成", "装备合成", "合成装备", "打造装备"}, "装备合成NPC"},
    {{"鉴定", "装备鉴定", "鉴定装备", "未鉴定"}, "装备鉴定NPC"},
    {{"强化", "装备强化", "强化装备", "武器强化"}, "装备强化NPC"},
    {{"宝石", "镶嵌", "宝石镶嵌", "打孔"}, "宝石镶嵌NPC"},
    {{"附魔", "装备附魔", "附加属性", "属性附魔"}, "装备附魔NPC"},
    {{"宠物"}, "宠物系统"},
    {{"坐骑"}, "坐骑系统"},
    {{"翅膀"}, "翅膀系统"},
    {{"升级", "锻造", "精炼", "武器升级"}, "装备升级NPC"},
    {{"商店", "买卖", "杂货", "药店", "物品店", "卖药", "药水", "药品", "商人"}, "商店NPC"},
    {{"修理", "修复", "修装备", "特殊修理"}, "修理NPC"},
    {{"仓库", "存储", "储物", "仓管"}, "仓库NPC"},
    {{"技能", "学技能", "技能学习", "学习技能"}, "技能学习NPC"},
    {{"转职", "转职业", "职业转换", "换职业"}, "转职NPC"},
    {{"结婚", "婚姻", "离婚", "月老", "婚礼"}, "结婚NPC"},
    {{"转生", "转世", "重生", "转生系统"}, "转生系统NPC"},
    {{"爵位", "称号", "头衔", "官位", "官职"}, "爵位称号系统"},
    {{"攻沙", "攻城", "沙巴克", "城战"}, "攻城战"},
    {{"帮派", "行会", "公会", "门派", "家族"}, "帮派行会管理"},
    {{"副本", "副本入口", "进副本", "副本传送"}, "副本入口NPC"},
    {{"PK", "pk", "红名", "清洗PK", "洗红名", "消除PK"}, "PK值清洗NPC"},
    {{"宠物", "召唤宠物", "宠物升级", "宠物技能"}, "宠物系统"},
    {{"坐骑", "召唤坐骑", "坐骑升级", "坐骑幻化"}, "坐骑系统"},
    {{"翅膀", "打造翅膀", "翅膀升级", "翅膀幻化"}, "翅膀系统"},
    {{"官职", "晋升", "俸禄", "九品", "一品"}, "官职系统"},
    {{"竞技场", "竞技", "PK排名", "挑战排名"}, "竞技场"},
    {{"攻城", "沙巴克", "攻城战", "领地战", "城战"}, "攻城战"},
    {{"世界BOSS", "世界boss", "世界首领", "全球BOSS"}, "世界BOSS"},
    {{"个人BOSS", "个人boss", "个人副本", "单人BOSS"}, "个人BOSS"},
    {{"限时活动", "限时", "双倍经验", "双倍掉落", "活动中心"}, "限时活动"},
    {{"礼包码", "兑换码", "激活码", "CDK", "cdk", "礼包兑换"}, "礼包码兑换"},
    {{"充值返利", "返利", "充值返还", "返现"}, "充值返利"},
    {{"月卡", "月票", "月卡特权", "每日月卡"}, "月卡系统"},
    {{"VIP", "vip", "会员", "贵族", "至尊"}, "VIP系统"},
    {{"等级礼包", "升级礼包", "等级奖励", "冲级奖励"}, "等级礼包"},
    {{"成长基金", "基金", "升级基金", "等级基金"}, "成长基金"},
    {{"累计充值", "累充", "充值累计", "累计消费"}, "累计充值", "消费", "消费返利"},
    {{"消费返利", "消费返还", "消费奖励", "花费返利"}, "消费返利"},
    {{"钓鱼", "垂钓", "渔夫", "钓鱼翁"}, "钓鱼系统"},
    {{"采矿", "挖矿", "矿工", "矿洞"}, "采矿系统"},
    {{"爬塔", "通天塔", "闯关", "无尽塔", "试炼塔"}, "爬塔系统"},
    {{"转盘", "抽奖转盘", "幸运转盘", "大转盘"}, "转盘抽奖"},
    {{"挖宝", "藏宝图", "寻宝", "探宝", "宝藏"}, "挖宝系统"},
    {{"师徒", "拜师", "收徒", "师父", "徒弟"}, "师徒系统"},
    {{"结拜", "结义", "桃园结义", "兄弟结拜"}, "结拜系统"},
    {{"拍卖行", "拍卖", "竞拍", "寄售"}, "拍卖行"},
    {{"洗练", "洗炼", "装备洗练", "属性洗练"}, "装备洗练"},
    {{"继承", "装备继承", "属性继承", "强化继承"}, "装备继承"},
    {{"升星", "装备升星", "星级", "升星石"}, "装备升星"},
    {{"突破", "装备突破", "突破石", "等级突破"}, "装备突破"},
    {{"觉醒", "装备觉醒", "觉醒石", "觉醒属性"}, "装备觉醒"},
    {{"幻化", "装备幻化", "外观幻化", "武器外观"}, "装备幻化"},
    {{"转移", "装备转移", "属性转移", "转移属性"}, "装备转移"},
    {{"时装", "衣服外观", "时装系统", "时装购买"}, "时装系统"},
    {{"称号", "头衔", "名号", "称号系统"}, "称号系统"},
    {{"排行榜", "排名", "战力榜", "等级榜", "财富榜"}, "排行榜"},
    {{"对话", "聊天", "故事", "剧情", "分支"}, "多分支对话NPC"},
    // A recharge that no rule above names (返利, 累计) is the first one.
    {{"充值", "充钱", "充100", "冲值"}, "首充奖励"},
};

// Full-width ASCII (U+FF01 … U+FF5E), as Chinese input methods type it, read
// as the ASCII it stands for: "ＰＫ" is "PK".
std::string fold_full_width(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const uint32_t cp = utf8_next(s, i);
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      out += static_cast<char>(cp - 0xFF01 + 0x21);
    } else {
      out.append(s.substr(at, i - at));  // as it was, malformed bytes included
    }
  }
  return out;
}

std::string_view matched_name(std::string_view desc) {
  for (const auto& rule : kRules) {
    for (auto kw : rule.keywords) {
      if (desc.find(kw) == std::string_view::npos) continue;
      if (!rule.also.empty() && desc.find(rule.also) != std::string_view::npos) return rule.alt_name;
      return rule.name;
    }
  }
  return {};
}

}  // namespace

DescScript generate_script_from_desc(std::string_view desc) {
  std::string_view text = trim(desc);
  if (text.empty()) return {std::nullopt, "请输入脚本描述"};
  std::string_view name = matched_name(fold_full_width(text));
  if (const ScriptTemplate* tpl = name.empty() ? nullptr : find_template(name)) {
    return {generate_template(*tpl, {}),
            "已根据描述匹配模板「" + tpl->name + "」，请在编辑器中调整参数"};
  }
  return {generate_template(*find_template("空白脚本模板"), {{"label", "main"}}),
          "未匹配到特定模板，已生成基础脚本结构，请手动编写"};
}

}  // namespace lzk
