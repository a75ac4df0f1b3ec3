/*
 * Holds the choices a promotional site is built from and fills a form in two ways.
 * default_site_form() gives the presets, with the links worked out from the deployment's
 * configuration; site_form_from_json() overwrites just the keys a document names, so it should be
 * given a form that already holds the defaults. The lookup functions return pointers into the
 * constant tables, which live as long as the program. The tables' keys are also spelled out in the
 * refusal messages, so a new entry has to be added there too.
 */
#include "sitegen/site_form.h"

#include <nlohmann/json.hpp>

#include "base/json_io.h"
#include "base/platform.h"

namespace lzk {

namespace fs = std::filesystem;

const std::array<SiteTemplate, 3> TEMPLATES = {{
    {"gold", "金色传奇版", "金色主题，奢华大气，经典传奇风格", "#D4AF37", "#8B6914", "#0D0D0D"},
    {"blue", "蓝焰科技版", "蓝色渐变，科技感十足，现代游戏风格", "#3B82F6", "#8B5CF6", "#0F172A"},
    {"red", "热血战斗版", "红色主题，热血激情，PK战斗风格", "#DC2626", "#F59E0B", "#1A0A0A"},
}};

const std::array<SiteBackground, 5> BACKGROUNDS = {{
    {"classic", "🔥 经典传奇", "linear-gradient(135deg, #2d0a0a 0%, #1a0a0a 35%, #0f0505 70%, #0a0303 100%)"},
    {"shabak", "⚔️ 沙巴克攻城", "linear-gradient(180deg, #3d1a00 0%, #2d1000 30%, #1a0a00 60%, #0f0500 100%)"},
    {"dragon", "🐉 魔龙雪域", "linear-gradient(180deg, #0a1f3d 0%, #0a1628 30%, #0a0f1a 60%, #050810 100%)"},
    {"mfa", "🏰 复古玛法", "linear-gradient(135deg, #2a1f0f 0%, #1a1208 50%, #0f0a04 100%)"},
    // Without a wallpaper the custom choice looks like the classic one.
    {"custom", "🖼️ 自定义上传", "linear-gradient(135deg, #2d0a0a 0%, #1a0a0a 35%, #0f0505 70%, #0a0303 100%)"},
}};

// site_values() walks this table and site_form_from_json() accepts no other text fields, so a
// field missing here does not reach the values the page is rendered from.
const std::array<SiteField, 12> SITE_FIELDS = {{
    {"game_name", "游戏名称", 0},
    {"game_slogan", "游戏标语", 0},
    {"version", "游戏版本", 0},
    {"open_date", "开区时间", 0},
    {"game_desc", "游戏介绍", 4},
    {"features", "特色列表（每行一个）", 6},
    {"notice", "公告内容", 5},
    {"qq", "客服QQ", 0},
    {"qq_group", "玩家QQ群", 0},
    {"wechat", "微信公众号", 0},
    {"download_url", "客户端下载", 0},
    {"recharge_url", "充值入口", 0},
}};

const SiteTemplate* find_site_template(std::string_view key) {
  for (const auto& t : TEMPLATES) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

const SiteBackground* find_site_background(std::string_view key) {
  for (const auto& b : BACKGROUNDS) {
    if (b.key == key) return &b;
  }
  return nullptr;
}

// Each pair of hex digits becomes one decimal number: "#0F172A" gives 0*16+15, 1*16+7 and 2*16+10,
// so "15,23,42". Short forms such as "#FFF" fail the length test.
std::string rgb_triplet(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') return {};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 1; i < 7; i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    if (!out.empty()) out += ',';
    out += std::to_string(hi * 16 + lo);
  }
  return out;
}

std::string read_site_field(std::string_view text) {
  const char* ws = " \t\r\n\f\v";
  const size_t a = text.find_first_not_of(ws);
  // Text of nothing but white space leaves here, so find_last_not_of() below is sure to find a
  // character.
  if (a == std::string_view::npos) return {};
  return std::string(text.substr(a, text.find_last_not_of(ws) - a + 1));
}

std::string preset_link(const SiteLinks& links, std::string_view label, std::string_view path) {
  auto it = links.find(label);
  if (it == links.end()) return {};
  std::string address = read_site_field(it->second);
  if (address.empty()) return {};
  const size_t scheme = address.find("://");
  // The search for a path starts after "://", since the slashes of the scheme would otherwise be
  // taken for the start of one.
  const size_t host_at = scheme == std::string::npos ? 0 : scheme + 3;
  // With path "/pay", both "host" and "host/" become "host/pay", the final slash being removed
  // first so that it is not doubled; "host/get" and "host?x=1" are returned as configured.
  const size_t rest = address.find_first_of("/?#", host_at);
  // Only a host (and perhaps a final "/"): the preset path goes after it.
  if (rest == std::string::npos || (rest == address.size() - 1 && address[rest] == '/')) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + std::string(path);
  }
  return address;
}

// Fills only the fields; template, background and pictures come from SiteForm's own initial
// values. A link without a configured address is an empty string.
SiteForm default_site_form(std::string_view dev_qq, const SiteLinks& links) {
  SiteForm f;
  f.fields = {
      {"game_name", "岚舟传奇"},
      {"game_slogan", "经典复古 · 热血回归 · 公平公正"},
      {"version", "1.76复古金币版"},
      {"open_date", "2026-09-10 19:00"},
      {"game_desc",
       "本服为经典1.76复古版本，无元宝、无会员、无VIP，纯金币消费，公平公正。\n"
       "装备全靠打，等级全靠练，找回当年的热血与感动。\n"
       "沙巴克攻城战每周六晚8点准时开启，胜者为王！"},
      {"features",
       "纯金币消费，无VIP无会员\n装备全靠打，等级全靠练\n装备回收系统，金币秒到账\n沙巴克攻城，热血PK\n"
       "在线泡点，轻松升级\n万人同屏，流畅不卡\nBOSS刷新，首杀奖励\n每日活动，福利多多"},
      {"notice",
       "【开区公告】9月10日19:00准时开区，首杀奖励丰厚！\n【活动公告】首次攻沙奖励元宝10000！\n"
       "【更新公告】新增装备回收系统，金币回收更划算。\n【福利公告】新人上线送新手礼包，助你快速成长！"},
      {"qq", std::string(dev_qq)},
      {"qq_group", "123456789"},
      {"wechat", "lanzhou传奇"},
      {"download_url", preset_link(links, DOWNLOAD_LINK_LABEL, "/download.zip")},
      {"recharge_url", preset_link(links, RECHARGE_LINK_LABEL, "/pay")},
  };
  return f;
}

// Stops at the first key it refuses. Keys handled before that are already written into the form,
// so after a non-empty return it may be half changed.
std::string site_form_from_json(const Json& doc, const fs::path& base, SiteForm& form) {
  if (!doc.is_object()) return "配置文件的内容应为 JSON 对象";
  auto text = [](const Json& v, std::string_view key, std::string& out) -> std::string {
    // Leaves the former value in place when the type is wrong.
    if (!v.is_string()) return "「" + std::string(key) + "」应为文字";
    out = v.get<std::string>();
    return {};
  };
  auto picture = [&base](const std::string& p) {
    // An empty path means no picture; joined to the base it would name the folder itself.
    if (p.empty()) return p;
    const fs::path path = platform::path_from_utf8(p);
    // With base "/cfg", "a.png" becomes "/cfg/a.png", while an absolute path stays as written.
    return path.is_absolute() ? p : platform::path_to_utf8(base / path);
  };
  for (const auto& entry : doc.items()) {
    const std::string key = entry.key();
    const Json& value = entry.value();
    std::string why;
    if (key == "template") {
      why = text(value, key, form.template_key);
      if (why.empty() && !find_site_template(form.template_key)) {
        why = "未知模板「" + form.template_key + "」（可选 gold、blue、red）";
      }
    } else if (key == "background") {
      why = text(value, key, form.background);
      if (why.empty() && !find_site_background(form.background)) {
        why = "未知背景风格「" + form.background + "」（可选 classic、shabak、dragon、mfa、custom）";
      }
    } else if (key == "wallpaper" || key == "banner" || key == "logo") {
      std::string& slot = key == "wallpaper" ? form.wallpaper : key == "banner" ? form.banner : form.logo;
      why = text(value, key, slot);
      slot = picture(slot);
    } else if (key == "screenshots" || key == "equipment") {
      auto& list = key == "screenshots" ? form.screenshots : form.equipment;
      if (!value.is_array()) {
        why = "「" + key + "」应为图片路径的列表";
      } else {
        // The document's list replaces the former one instead of extending it.
        list.clear();
        for (const auto& v : value) {
          std::string p;
          if (!(why = text(v, key, p)).empty()) break;
          list.push_back(picture(p));
        }
      }
    } else {
      bool known = false;
      for (const auto& f : SITE_FIELDS) known = known || f.key == key;
      if (!known) {
        return "未知的键「" + key +
               "」（可用：template、background、wallpaper、banner、logo、screenshots、equipment，"
               "以及 game_name、game_slogan、version、open_date、game_desc、features、notice、qq、qq_group、"
               "wechat、download_url、recharge_url）";
      }
      // The text is stored untrimmed; site_values() trims it when the page is made.
      why = text(value, key, form.fields[key]);
    }
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace lzk
