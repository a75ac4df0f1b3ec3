/*
 * Builds the whole page as one string, from top to bottom. render_professional_html first settles
 * the page and banner backgrounds, puts them and the template's colours into a copy of the style
 * sheet, then appends the sections in the order a visitor meets them. Field values come through
 * get, the ones that hold lists are split by list_lines, and picture paths pass through
 * url_path_attr. Nothing is kept between calls and no file is touched, so whether the pictures
 * exist is not checked here.
 */
#include "sitegen/site_render.h"

namespace lzk {

// A const at namespace scope is private to its source file unless declared extern, so the header's
// declarations are what let other files use these arrays. The sizes stand in both places and must
// change together. With fewer texts than the size, the array would end in empty views and show
// blank icons or names. An icon can take several bytes, hence texts and not single characters.
const std::array<std::string_view, 8> FEATURE_ICONS = {"⚔️", "🛡️", "💰", "🏆", "⚡", "🔥", "💎", "🎯"};
// Names are given by position alone, so a new order here puts other names under the same pictures
// the next time a page is rendered.
const std::array<std::string_view, 16> EQUIP_NAMES = {"屠龙宝刀", "裁决之杖", "骨玉权杖", "龙纹剑", "怒斩",     "龙牙",
                                                      "逍遥扇",   "嗜魂法杖", "黑铁头盔", "绿色项链", "力量戒指", "骑士手镯",
                                                      "恶魔铃铛", "生命项链", "魔法头盔", "坚固手套"};

namespace {

// The style sheet; {P}/{S}/{B} are the template's colours, {PR}/{SR}/{BR}
// the same as "r,g,b", {PAGE} the page background and {BANNER} the banner's.
constexpr std::string_view kStyle = R"CSS(
* { margin: 0; padding: 0; box-sizing: border-box; }
html { scroll-behavior: auto; }
body { font-family: "Microsoft YaHei", "PingFang SC", sans-serif; color: #E5E7EB; line-height: 1.6; min-height: 100vh; {PAGE} }
.banner { position: relative; height: 500px; display: flex; align-items: center; justify-content: center; text-align: center; overflow: hidden; {BANNER} }
.banner::after { content: ""; position: absolute; inset: 0; background: linear-gradient(to bottom, transparent, {B}); pointer-events: none; }
.banner-content { position: relative; z-index: 1; max-width: 900px; padding: 0 20px; }
.logo { width: 120px; height: 120px; border-radius: 50%; border: 4px solid {P}; box-shadow: 0 0 30px rgba({PR},0.6); object-fit: cover; margin-bottom: 20px; }
.banner h1 { font-size: 64px; font-weight: 900; letter-spacing: 8px; line-height: 1.3; background: linear-gradient(135deg, #FFFFFF 0%, {P} 50%, {S} 100%); -webkit-background-clip: text; background-clip: text; -webkit-text-fill-color: transparent; color: transparent; filter: drop-shadow(0 3px 10px rgba(0,0,0,0.6)); }
.slogan { font-size: 24px; color: #D1D5DB; letter-spacing: 4px; margin: 12px 0 28px; text-shadow: 0 2px 8px rgba(0,0,0,0.6); }
.badges { display: flex; gap: 12px; justify-content: center; flex-wrap: wrap; }
.badge { padding: 8px 20px; border-radius: 999px; background: rgba({BR},0.6); border: 1px solid rgba({PR},0.5); color: {P}; font-size: 15px; }
nav { position: sticky; top: 0; z-index: 100; background: rgba({BR},0.95); backdrop-filter: blur(10px); -webkit-backdrop-filter: blur(10px); border-bottom: 1px solid rgba({PR},0.2); }
nav ul { list-style: none; display: flex; justify-content: center; flex-wrap: wrap; gap: 8px 36px; padding: 16px 20px; }
nav a { color: #9CA3AF; text-decoration: none; font-size: 15px; padding-bottom: 4px; border-bottom: 2px solid transparent; transition: color 0.3s, border-color 0.3s; }
nav a:hover { color: {P}; border-bottom-color: {P}; }
.container { max-width: 1200px; margin: 0 auto; padding: 64px 20px; }
section { margin-bottom: 80px; scroll-margin-top: 72px; }
.section-title { text-align: center; margin-bottom: 48px; }
.section-title h2 { display: inline-block; font-size: 36px; background: linear-gradient(135deg, #FFFFFF, {P}); -webkit-background-clip: text; background-clip: text; -webkit-text-fill-color: transparent; color: transparent; }
.section-title p { font-size: 16px; color: #9CA3AF; margin-top: 6px; }
.section-title .rule { width: 80px; height: 4px; margin: 16px auto 0; border-radius: 2px; background: linear-gradient(90deg, {P}, {S}); }
.card { background: rgba(255,255,255,0.04); border: 1px solid rgba(255,255,255,0.08); border-radius: 16px; padding: 28px; transition: transform 0.3s, border-color 0.3s, box-shadow 0.3s; }
.card:hover { transform: translateY(-4px); border-color: rgba({PR},0.4); box-shadow: 0 12px 32px rgba({PR},0.12); }
.intro-text { font-size: 17px; line-height: 2; color: #D1D5DB; }
.info-grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(250px, 1fr)); gap: 20px; }
.info-card { display: flex; align-items: center; gap: 16px; }
.info-icon { font-size: 34px; }
.info-label { font-size: 14px; color: #9CA3AF; }
.info-value { font-size: 18px; font-weight: bold; color: {P}; }
.feature-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(280px, 1fr)); gap: 20px; }
.feature-card { display: flex; align-items: center; gap: 18px; }
.feature-icon { width: 56px; height: 56px; flex-shrink: 0; border-radius: 12px; display: flex; align-items: center; justify-content: center; font-size: 26px; background: linear-gradient(135deg, {P}, {S}); }
.feature-text { font-size: 16px; color: #E5E7EB; }
.shot-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(350px, 1fr)); gap: 20px; }
.shot { position: relative; border-radius: 16px; overflow: hidden; border: 1px solid rgba(255,255,255,0.08); }
.shot img { display: block; width: 100%; height: 220px; object-fit: cover; transition: transform 0.4s; }
.shot:hover img { transform: scale(1.05); }
.shot-overlay { position: absolute; inset: 0; display: flex; align-items: flex-end; padding: 16px 20px; background: linear-gradient(to top, rgba(0,0,0,0.8), transparent 60%); color: #FFFFFF; font-size: 16px; opacity: 0; transition: opacity 0.3s; }
.shot:hover .shot-overlay { opacity: 1; }
.equip-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)); gap: 20px; }
.equip { text-align: center; padding: 24px 12px; }
.equip:hover { box-shadow: 0 0 32px rgba({PR},0.35); }
.equip-frame { position: relative; width: 100px; height: 100px; margin: 0 auto 14px; padding: 3px; border-radius: 14px; overflow: hidden; }
.equip-frame::before { content: ""; position: absolute; inset: -50%; background: conic-gradient({P}, {S}, {P}); animation: spin 3s linear infinite; }
.equip-frame img { position: relative; display: block; width: 100%; height: 100%; object-fit: contain; border-radius: 11px; background: {B}; }
.equip-name { font-size: 15px; font-weight: bold; color: {P}; }
.equip-grade { font-size: 12px; color: #9CA3AF; }
@keyframes spin { to { transform: rotate(360deg); } }
.notice-list { display: flex; flex-direction: column; gap: 14px; }
.notice-item { display: flex; align-items: center; gap: 14px; padding: 18px 24px; background: rgba(255,255,255,0.04); border: 1px solid rgba(255,255,255,0.08); border-left: 4px solid {P}; border-radius: 12px; font-size: 16px; }
.notice-dot { width: 10px; height: 10px; flex-shrink: 0; border-radius: 50%; background: {P}; animation: pulse 2s ease-in-out infinite; }
@keyframes pulse { 0%, 100% { opacity: 1; transform: scale(1); box-shadow: 0 0 0 0 rgba({PR},0.6); } 50% { opacity: 0.6; transform: scale(1.3); box-shadow: 0 0 0 8px rgba({PR},0); } }
.download { text-align: center; padding: 56px 24px; border-radius: 24px; background: linear-gradient(135deg, rgba({PR},0.15), rgba({SR},0.15)); border: 1px solid rgba({PR},0.3); }
.download h2 { font-size: 36px; color: #FFFFFF; margin-bottom: 10px; }
.download p { font-size: 17px; color: #D1D5DB; margin-bottom: 32px; }
.btn-row { display: flex; gap: 20px; justify-content: center; flex-wrap: wrap; }
.btn { display: inline-block; padding: 16px 44px; border-radius: 999px; font-size: 18px; font-weight: bold; text-decoration: none; transition: transform 0.3s, box-shadow 0.3s, background 0.3s; }
.btn:hover { transform: translateY(-3px); }
.btn-primary { background: linear-gradient(135deg, {P}, {S}); color: #FFFFFF; box-shadow: 0 8px 24px rgba({PR},0.35); }
.btn-outline { border: 2px solid {P}; color: {P}; }
.btn-outline:hover { background: rgba({PR},0.12); }
.contact-grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(220px, 1fr)); gap: 20px; }
.contact-card { text-align: center; }
.contact-icon { font-size: 40px; margin-bottom: 6px; }
.contact-label { font-size: 14px; color: #9CA3AF; }
.contact-value { font-size: 18px; font-weight: bold; color: {P}; }
footer { text-align: center; font-size: 14px; color: #6B7280; padding: 40px 20px; border-top: 1px solid rgba(255,255,255,0.08); }
footer p { margin: 6px 0; }
footer .copyright { color: {P}; }
@media (max-width: 768px) {
  .banner { height: 400px; }
  .banner h1 { font-size: 36px; letter-spacing: 4px; }
  .slogan { font-size: 18px; }
  nav ul { gap: 6px 16px; padding: 12px 10px; }
  nav a { font-size: 14px; }
  .container { padding: 40px 14px; }
  section { margin-bottom: 56px; }
  .section-title h2 { font-size: 28px; }
  .shot-grid { grid-template-columns: 1fr; }
  .equip-grid { grid-template-columns: repeat(2, 1fr); }
  .btn { padding: 12px 28px; font-size: 16px; }
}
)CSS";

// Scrolls to a link's section smoothly; a link whose section is absent does nothing.
constexpr std::string_view kScript = R"JS(
document.querySelectorAll('nav a[href^="#"]').forEach(function (link) {
  link.addEventListener('click', function (event) {
    event.preventDefault();
    var target = document.getElementById(link.getAttribute('href').slice(1));
    if (target) target.scrollIntoView({ behavior: 'smooth', block: 'start' });
  });
});
)JS";

// Only the value, without "background:" or a closing semicolon, because the renderer adds both,
// just as it does for the css of a background it finds.
constexpr std::string_view kClassic = "linear-gradient(135deg, #2d0a0a 0%, #1a0a0a 35%, #0f0505 70%, #0a0303 100%)";

// Works in place from left to right and goes on behind the inserted text, so a `to` that contains
// `from` is not replaced again and the loop ends. `from` must not be empty: an empty text is found
// at every position and the loop would never stop.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// A key that is not in the map reads as an empty text, so a missing field and an empty one look
// the same on the page. The map's std::less<> lets find take the view without building a
// std::string first.
std::string get(const SiteValues& v, std::string_view key) {
  auto it = v.find(key);
  return it == v.end() ? std::string() : it->second;
}

// The lines of a list field, each trimmed, blank ones dropped.
std::vector<std::string> list_lines(std::string_view text) {
  // The lines are copies, not views into `text`, so the result stays valid when the caller's text
  // is a temporary.
  std::vector<std::string> out;
  size_t start = 0;
  // `<=` and not `<`: after a final line break `start` equals the size, and substr still accepts
  // that position and gives an empty line, which is dropped. For "a\nb" (size 3) the passes start
  // at 0 and 2, then `start` becomes 4 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // The last line has no line break behind it and runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    std::string line = read_site_field(text.substr(start, end - start));
    if (!line.empty()) out.push_back(std::move(line));
    // Steps over the line break itself; for the last line this moves `start` past the size and so
    // ends the loop.
    start = end + 1;
  }
  return out;
}

// Both texts go in as markup without escaping; the callers here pass fixed texts.
std::string section_title(std::string_view heading, std::string_view sub) {
  return "<div class=\"section-title\"><h2>" + std::string(heading) + "</h2><p>" + std::string(sub) +
         "</p><div class=\"rule\"></div></div>\n";
}

}  // namespace

// Works byte by byte, so a UTF-8 character of three bytes becomes three groups: "图" gives
// "%E5%9B%BE", and a space gives "%20". A "%" is encoded too, as "%25", so a path must be passed
// in plain form; encoding it twice would point to another file.
std::string url_path_attr(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    // char may be signed, and a byte from 0x80 up would then be negative and give a negative index
    // into `hex` below.
    const auto c = static_cast<unsigned char>(ch);
    // Written out as ASCII ranges so that the result does not depend on the locale, as isalnum
    // would. "/" stays plain because it separates the folder from the file name.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // The high four bits first, then the low four: 0xE5 gives index 14 and then 5, so "E5".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string render_professional_html(std::string_view template_key, const SiteTemplate& tpl, const SiteValues& fields,
                                     const SitePictures& pictures, std::string_view background_key) {
  const std::string name = get(fields, "game_name");
  const std::string P(tpl.primary), S(tpl.secondary), B(tpl.bg);

  std::string page;
  // The first layer of a CSS background lies on top, so the nearly opaque dark gradient covers the
  // wallpaper and keeps the light text readable. The style sheet is part of the page, so url() is
  // resolved against the page's own address, as the src of an image is, and the same relative
  // paths serve both.
  if (!pictures.bg_wallpaper.empty()) {
    page = "background: linear-gradient(rgba(10,5,5,0.82), rgba(5,2,2,0.92)), url('" +
           url_path_attr(pictures.bg_wallpaper) +
           "'); background-size: cover; background-position: center top; background-repeat: no-repeat; "
           "background-attachment: fixed;";
  } else {
    // find_site_background gives null for a key it does not know, and the classic gradient stands
    // in.
    const SiteBackground* bg = find_site_background(background_key);
    page = "background: " + std::string(bg ? bg->css : kClassic) + "; background-attachment: fixed;";
  }
  // Like `page`, this is a complete declaration ending in a semicolon, because its token stands
  // bare inside a CSS rule.
  std::string banner;
  if (!pictures.banner.empty()) {
    banner = "background: linear-gradient(rgba(0,0,0,0.4), rgba(0,0,0,0.7)), url('" + url_path_attr(pictures.banner) +
             "'); background-size: cover; background-position: center;";
  } else {
    // Without a picture the banner runs through the template's three colours, ending in the one
    // that .banner::after also fades to at the lower edge.
    banner = "background: linear-gradient(135deg, " + P + " 0%, " + S + " 50%, " + B + " 100%);";
  }

  // A fresh copy for each call, since the replacements below use up the tokens.
  std::string style(kStyle);
  // The two backgrounds go in first, so a colour token inside their text would still be filled in
  // by the lines below. Picture paths cannot bring in a token by accident, because url_path_attr
  // encodes braces.
  replace_all(style, "{PAGE}", page);
  replace_all(style, "{BANNER}", banner);
  // The sheet writes rgba({PR},0.6), so the token must become three bare numbers: with "255,0,0"
  // the result is rgba(255,0,0,0.6). The closing brace is part of each token, so "{P}" does not
  // match inside "{PR}" and the order of these six lines is free.
  replace_all(style, "{PR}", rgb_triplet(P));
  replace_all(style, "{SR}", rgb_triplet(S));
  replace_all(style, "{BR}", rgb_triplet(B));
  replace_all(style, "{P}", P);
  replace_all(style, "{S}", S);
  replace_all(style, "{B}", B);

  std::string h;
  // Browsers look for the charset near the start of a document, so it stays ahead of the title and
  // the long style sheet. It must agree with the encoding the page is written in.
  h += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"UTF-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n";
  h += "<title>" + name + " - 官方网站</title>\n<style>" + style + "</style>\n</head>\n";
  // The encoding keeps the key a single class name, since a space would split it in two. The style
  // sheet has no rule for these classes; the colours are already filled in.
  h += "<body class=\"tpl-" + url_path_attr(template_key) + "\">\n";

  // Banner.
  h += "<header class=\"banner\">\n<div class=\"banner-content\">\n";
  // Without a logo the whole element is left out, as an img with an empty src would show as a
  // broken picture.
  if (!pictures.logo.empty()) h += "<img class=\"logo\" src=\"" + url_path_attr(pictures.logo) + "\" alt=\"LOGO\">\n";
  h += "<h1>" + name + "</h1>\n<p class=\"slogan\">" + get(fields, "game_slogan") + "</p>\n";
  // The badges are written even when a field is empty, which leaves only the icon or label; the
  // third one is fixed text.
  h += "<div class=\"badges\"><span class=\"badge\">🎮 " + get(fields, "version") +
       "</span><span class=\"badge\">📅 开区：" + get(fields, "open_date") +
       "</span><span class=\"badge\">🔥 火爆开区中</span></div>\n";
  h += "</div>\n</header>\n";

  // Navigation: every link, also to sections this page leaves out.
  h += "<nav><ul>";
  // Each target must equal the id of a section below, because the script looks it up with
  // getElementById. A new section needs its id there and its entry here.
  for (auto [target, label] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"intro", "游戏介绍"}, {"features", "版本特色"}, {"screenshots", "游戏截图"}, {"equips", "神装展示"},
           {"notice", "最新公告"}, {"download", "游戏下载"}, {"contact", "联系我们"}}) {
    h += "<li><a href=\"#" + std::string(target) + "\">" + std::string(label) + "</a></li>";
  }
  h += "</ul></nav>\n<main class=\"container\">\n";

  // Introduction and the information cards.
  std::string desc = get(fields, "game_desc");
  // Order matters: with "\r\n" turned into "\n" first, "a\r\nb" ends as "a<br>b". The other way
  // round would leave a stray "\r" before each break.
  replace_all(desc, "\r\n", "\n");
  replace_all(desc, "\n", "<br>");
  h += "<section id=\"intro\">\n" + section_title("🎮 游戏介绍", "经典传奇，热血回归") +
       "<div class=\"card intro-text\">" + desc + "</div>\n</section>\n";
  h += "<section class=\"info-grid\">\n";
  // The third text of each entry is the field's key. An empty field still gets its card, with an
  // empty value. This section has no id, so the navigation cannot lead to it.
  for (auto [icon, label, key] : std::initializer_list<std::array<std::string_view, 3>>{
           {"🎮", "游戏版本", "version"}, {"📅", "开区时间", "open_date"}, {"💬", "客服QQ", "qq"},
           {"👥", "玩家群", "qq_group"}}) {
    h += "<div class=\"card info-card\"><div class=\"info-icon\">" + std::string(icon) +
         "</div><div><div class=\"info-label\">" + std::string(label) + "</div><div class=\"info-value\">" +
         get(fields, key) + "</div></div></div>\n";
  }
  h += "</section>\n";

  // Features.
  h += "<section id=\"features\">\n" + section_title("⚔️ 版本特色", "八大特色，畅玩无忧") + "<div class=\"feature-grid\">\n";
  // The temporary from get lives until the end of this statement, long enough for list_lines to
  // copy the lines out of it. With no lines the section still appears, with an empty grid.
  const auto features = list_lines(get(fields, "features"));
  for (size_t i = 0; i < features.size(); ++i) {
    // The icons start again after the last one: with eight icons, the ninth feature (i = 8) gets
    // index 0, the first icon.
    h += "<div class=\"card feature-card\"><div class=\"feature-icon\">" +
         std::string(FEATURE_ICONS[i % FEATURE_ICONS.size()]) + "</div><div class=\"feature-text\">" + features[i] +
         "</div></div>\n";
  }
  h += "</div>\n</section>\n";

  // Pictures, only when there are some.
  if (!pictures.screenshots.empty()) {
    h += "<section id=\"screenshots\">\n" + section_title("🎮 游戏截图", "真实游戏画面，一睹为快") +
         "<div class=\"shot-grid\">\n";
    for (size_t i = 0; i < pictures.screenshots.size(); ++i) {
      // Counts places in the list from 1, not numbers in the file names, so the captions have no
      // gaps even where the names of the copies do.
      const std::string n = std::to_string(i + 1);
      h += "<div class=\"shot\"><img src=\"" + url_path_attr(pictures.screenshots[i]) + "\" alt=\"游戏截图" + n +
           "\"><div class=\"shot-overlay\">🎮 游戏截图 " + n + "</div></div>\n";
    }
    h += "</div>\n</section>\n";
  }
  if (!pictures.equips.empty()) {
    h += "<section id=\"equips\">\n" + section_title("⚔️ 神装展示", "顶级装备，炫酷光效") + "<div class=\"equip-grid\">\n";
    for (size_t i = 0; i < pictures.equips.size(); ++i) {
      // The name comes from the place in the list and not from the file: with 16 names, the 17th
      // picture (i = 16) takes the first name again.
      const std::string equip(EQUIP_NAMES[i % EQUIP_NAMES.size()]);
      h += "<div class=\"card equip\"><div class=\"equip-frame\"><img src=\"" + url_path_attr(pictures.equips[i]) +
           "\" alt=\"" + equip + "\"></div><div class=\"equip-name\">" + equip +
           "</div><div class=\"equip-grade\">史诗品质</div></div>\n";
    }
    h += "</div>\n</section>\n";
  }

  // Notices.
  h += "<section id=\"notice\">\n" + section_title("📢 最新公告", "第一时间获取最新资讯") + "<div class=\"notice-list\">\n";
  // The loop keeps the returned vector alive, but the text from get may be gone before the first
  // pass. That works only because the lines are copies; views would dangle.
  for (const auto& n : list_lines(get(fields, "notice"))) {
    h += "<div class=\"notice-item\"><span class=\"notice-dot\"></span><span>" + n + "</span></div>\n";
  }
  h += "</div>\n</section>\n";

  // Download: a link without an address is left out.
  h += "<section id=\"download\" class=\"download\">\n<h2>📥 立即下载</h2>\n<p>加入我们，开启你的传奇之旅！</p>\n"
       "<div class=\"btn-row\">";
  // Only a truly empty text leaves the button out, so the values must arrive trimmed, as
  // site_values gives them; a single space would count as an address.
  if (const std::string url = get(fields, "download_url"); !url.empty()) {
    h += "<a class=\"btn btn-primary\" href=\"" + url + "\">⬇️ 客户端下载</a>";
  }
  if (const std::string url = get(fields, "recharge_url"); !url.empty()) {
    h += "<a class=\"btn btn-outline\" href=\"" + url + "\">💰 充值入口</a>";
  }
  h += "</div>\n</section>\n";

  // Contact.
  h += "<section id=\"contact\">\n" + section_title("📞 联系我们", "有问题随时联系我们") + "<div class=\"contact-grid\">\n";
  // The first two cards repeat fields already shown in the information cards, so a change to those
  // keys has to be made in both lists.
  for (auto [icon, label, key] : std::initializer_list<std::array<std::string_view, 3>>{
           {"💬", "客服QQ", "qq"}, {"👥", "玩家QQ群", "qq_group"}, {"📱", "微信公众号", "wechat"}}) {
    h += "<div class=\"card contact-card\"><div class=\"contact-icon\">" + std::string(icon) +
         "</div><div class=\"contact-label\">" + std::string(label) + "</div><div class=\"contact-value\">" +
         get(fields, key) + "</div></div>\n";
  }
  h += "</div>\n</section>\n</main>\n";

  h += "<footer>\n<p>" + name + " 官方网站 · 抵制不良游戏 拒绝盗版游戏 注意自我保护 谨防受骗上当</p>\n";
  h += "<p>适度游戏益脑 沉迷游戏伤身 合理安排时间 享受健康生活</p>\n";
  // The year is fixed text and does not follow the clock.
  h += "<p class=\"copyright\">© 2026 " + name + " 版权所有</p>\n</footer>\n";
  // The script stands at the end of the body because it runs at once and looks for the navigation
  // links, which must already be in the document.
  h += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return h;
}

}  // namespace lzk
