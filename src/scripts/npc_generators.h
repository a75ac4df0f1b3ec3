// Ready-made NPC feature scripts. Each returns the complete script for one
// feature, lines joined by LF without a final LF; the values passed in are
// inserted as they are. The comment names the feature as the template list
// shows it.
#pragma once

#include <string>
#include <string_view>

namespace lzk {

std::string _gen_random_tp(std::string_view npc_name, std::string_view map_name);  // 随机传送NPC
std::string _gen_recall_scroll(std::string_view item_name);                        // 回城卷脚本
std::string _gen_team_tp(std::string_view npc_name);             // 组队传送NPC
std::string _gen_shop_npc(std::string_view npc_name);            // 商店NPC
std::string _gen_repair_npc(std::string_view npc_name);          // 修理NPC
std::string _gen_storage_npc(std::string_view npc_name);         // 仓库NPC
std::string _gen_skill_npc(std::string_view npc_name);           // 技能学习NPC
std::string _gen_change_job(std::string_view npc_name);          // 转职NPC
std::string _gen_marry(std::string_view npc_name);               // 结婚NPC
std::string _gen_online_reward(std::string_view npc_name);       // 在线时长奖励
std::string _gen_level_reward(std::string_view npc_name);        // 等级奖励
std::string _gen_first_charge(std::string_view npc_name);        // 首充奖励
std::string _gen_quiz(std::string_view npc_name);                // 答题活动
std::string _gen_money_tree(std::string_view npc_name);          // 摇钱树财神
std::string _gen_chain_quest(std::string_view npc_name);         // 连环任务
std::string _gen_daily_quest(std::string_view npc_name);         // 日常任务
std::string _gen_identify(std::string_view npc_name);            // 装备鉴定NPC
std::string _gen_equip_strengthen(std::string_view npc_name);    // 装备强化NPC
std::string _gen_gem_inlay(std::string_view npc_name);           // 宝石镶嵌NPC
std::string _gen_equip_enchant(std::string_view npc_name);       // 装备附魔NPC
std::string _gen_rebirth(std::string_view npc_name);             // 转生系统NPC
std::string _gen_title(std::string_view npc_name);               // 爵位称号系统
std::string _gen_guild(std::string_view npc_name);               // 帮派行会管理
std::string _gen_dungeon(std::string_view npc_name);             // 副本入口NPC
std::string _gen_pk_clean(std::string_view npc_name);            // PK值清洗NPC
std::string _gen_pet_system(std::string_view npc_name);          // 宠物系统
std::string _gen_mount_system(std::string_view npc_name);        // 坐骑系统
std::string _gen_wing_system(std::string_view npc_name);         // 翅膀系统
std::string _gen_official_rank(std::string_view npc_name);       // 官职系统
std::string _gen_arena(std::string_view npc_name);               // 竞技场
std::string _gen_castle_siege(std::string_view npc_name);        // 攻城战
std::string _gen_world_boss(std::string_view npc_name);          // 世界BOSS
std::string _gen_limited_event(std::string_view npc_name);       // 限时活动
std::string _gen_exchange_code(std::string_view npc_name);       // 礼包码兑换
std::string _gen_recharge_rebate(std::string_view npc_name);     // 充值返利
std::string _gen_monthly_card(std::string_view npc_name);        // 月卡系统
std::string _gen_vip_system(std::string_view npc_name);          // VIP系统
std::string _gen_mentor_system(std::string_view npc_name);       // 师徒系统
std::string _gen_sworn_system(std::string_view npc_name);        // 结拜系统
std::string _gen_fishing(std::string_view npc_name);             // 钓鱼系统
std::string _gen_mining(std::string_view npc_name);              // 采矿系统
std::string _gen_tower_climb(std::string_view npc_name);         // 爬塔系统
std::string _gen_lottery_wheel(std::string_view npc_name);       // 转盘抽奖
std::string _gen_treasure_hunt(std::string_view npc_name);       // 挖宝系统
std::string _gen_auction_house(std::string_view npc_name);       // 拍卖行
std::string _gen_personal_boss(std::string_view npc_name);       // 个人BOSS
std::string _gen_guild_boss(std::string_view npc_name);          // 帮派BOSS
std::string _gen_level_gift(std::string_view npc_name);          // 等级礼包
std::string _gen_growth_fund(std::string_view npc_name);         // 成长基金
std::string _gen_daily_checkin(std::string_view npc_name);       // 每日签到
std::string _gen_cumulative_recharge(std::string_view npc_name); // 累计充值
std::string _gen_consumption_rebate(std::string_view npc_name);  // 消费返利
std::string _gen_equip_refine(std::string_view npc_name);        // 装备洗练
std::string _gen_equip_inherit(std::string_view npc_name);       // 装备继承
std::string _gen_equip_star(std::string_view npc_name);          // 装备升星
std::string _gen_equip_breakthrough(std::string_view npc_name);  // 装备突破
std::string _gen_fashion_system(std::string_view npc_name);      // 时装系统
std::string _gen_title_system(std::string_view npc_name);        // 称号系统
std::string _gen_ranking_board(std::string_view npc_name);       // 排行榜
std::string _gen_equip_awaken(std::string_view npc_name);        // 装备觉醒
std::string _gen_equip_glamour(std::string_view npc_name);       // 装备幻化
std::string _gen_equip_transfer(std::string_view npc_name);      // 装备转移

}  // namespace lzk
