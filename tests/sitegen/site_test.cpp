// The site generator's logic: the page for a fixed input against its golden
// file, pictures copied and named on real files, the backgrounds, the fields'
// presets and the configuration file of the command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "cli/site_cmd.h"
#include "sitegen/site_generate.h"
#include "support/temp_dir.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::names_in;
using test::TempDir;
using test::write_bytes;

// The path is fixed at build time through LZK_SITE_DATA. The golden test reads this file and, when
// asked to update, also writes it, so the folder must be the one that holds the kept copy.
const std::string kGolden = std::string(LZK_SITE_DATA) + "/site_golden.html";

// Counts matches that do not overlap, because each search resumes behind the previous hit: "aa" in
// "aaaa" gives 2. The searched text must not be empty, or the position would never move on.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

SiteValues values_of(const SiteForm& f) { return site_values(f); }

// The form's template key must be a known one, since the looked-up template is dereferenced
// unchecked. Pictures come in as a separate argument, so a test can name files that exist nowhere.
std::string render(const SiteForm& f, const SitePictures& p) {
  return render_professional_html(f.template_key, *find_site_template(f.template_key), values_of(f), p, f.background);
}

// A fixed page: every section, markup in a field, pictures with plain and
// awkward names.
TEST(SitePage, MatchesTheGoldenFile) {
  SiteForm f = default_site_form("800123456", {{"客户端下载", "https://game.example.com"}});
  f.template_key = "blue";
  f.background = "dragon";
  f.fields["game_name"] = "<b>龙城</b>传奇";
  // Leading spaces and an empty line between two features are deliberate input: the golden file
  // pins what the page makes of them.
  f.fields["features"] = "  一刀九九九  \n\n纯金币消费";
  SitePictures p;
  p.banner = "images/banner.jpg";
  p.logo = "images/logo.png";
  // The number jumps from 1 to 3, as it does when the second chosen picture is gone, and the
  // extension holds a quote and a space that must not break the src attribute.
  p.screenshots = {"images/shot_1.png", "images/shot_3.p\"n g"};
  p.equips = {"images/equip_1.png", "images/equip_2.gif"};
  const std::string html = render(f, p);
  // Only the presence of the variable counts, so even the value 0 rewrites the file. The
  // comparison below then checks the page against itself and passes, which leaves the changed
  // golden file to be read by eye.
  if (std::getenv("LZK_UPDATE_GOLDEN")) write_bytes(kGolden, html);
  EXPECT_EQ(html, file_bytes(kGolden));
}

TEST(SitePage, DefaultFormWithoutPictures) {
  const SiteForm f = default_site_form("", {});
  const std::string html = render(f, {});
  // Sections without pictures are left out; their links stay.
  for (const char* id : {"screenshots", "equips"}) {
    EXPECT_EQ(html.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(html.find(std::string("<a href=\"#") + id + "\">"), std::string::npos) << id;
  }
  EXPECT_EQ(html.find("<img"), std::string::npos);
  // No link configured: neither button is there.
  EXPECT_EQ(html.find("btn-primary\" href"), std::string::npos);
  // The searched text runs from the class name into the href attribute, so a stylesheet rule that
  // merely mentions the class does not count as a button.
  EXPECT_EQ(html.find("btn-outline\" href"), std::string::npos);
  // The gold template's colours, also as rgb numbers.
  EXPECT_NE(html.find("rgba(212,175,55,0.15)"), std::string::npos);
  // The gradient starts with the same gold as the rgba value above: D4, AF and 37 in hex are 212,
  // 175 and 55. Both spellings must change together with the template's colour.
  EXPECT_NE(html.find("linear-gradient(135deg, #D4AF37 0%, #8B6914 50%, #0D0D0D 100%)"), std::string::npos);
  // These counts depend on the preset texts of the form, here eight features and four notices, so
  // editing a preset means editing the numbers too.
  EXPECT_EQ(count_of(html, "<div class=\"card feature-card\">"), 8u);
  EXPECT_EQ(count_of(html, "<div class=\"notice-item\">"), 4u);
  EXPECT_NE(html.find("本服为经典1.76复古版本，无元宝、无会员、无VIP，纯金币消费，公平公正。<br>装备全靠打"),
            std::string::npos);
  EXPECT_NE(html.find("<title>岚舟传奇 - 官方网站</title>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"copyright\">© 2026 岚舟传奇 版权所有</p>"), std::string::npos);
}

TEST(SitePage, BackgroundsAndTheWallpaper) {
  const std::string classic =
      "background: linear-gradient(135deg, #2d0a0a 0%, #1a0a0a 35%, #0f0505 70%, #0a0303 100%); "
      "background-attachment: fixed;";
  const std::string dragon =
      "background: linear-gradient(180deg, #0a1f3d 0%, #0a1628 30%, #0a0f1a 60%, #050810 100%); "
      "background-attachment: fixed;";
  // The rows show the order of choice: a wallpaper wins even over a chosen gradient such as
  // dragon, while an unknown key, or custom without a wallpaper, falls back to classic.
  struct Case {
    const char* key;
    std::string wallpaper;
    std::string expected;
  } cases[] = {
      {"classic", "", classic},
      {"custom", "", classic},
      {"nonsense", "", classic},
      {"dragon", "", dragon},
      {"dragon", "images/bg_wallpaper.JPG",
       "background: linear-gradient(rgba(10,5,5,0.82), rgba(5,2,2,0.92)), url('images/bg_wallpaper.JPG'); "
       "background-size: cover; background-position: center top; background-repeat: no-repeat; "
       "background-attachment: fixed;"},
  };
  for (const auto& c : cases) {
    // The inner parentheses build a std::string first. Without them the key and the blank would be
    // two plain character pointers, which cannot be added.
    SCOPED_TRACE(c.key + (" " + c.wallpaper));
    SiteForm f = default_site_form("", {});
    f.background = c.key;
    SitePictures p;
    p.bg_wallpaper = c.wallpaper;
    const std::string html = render(f, p);
    EXPECT_EQ(count_of(html, c.expected), 1u);
  }
}

TEST(SitePage, IconsAndNamesComeRoundAgain) {
  SiteForm f = default_site_form("", {});
  std::string nine;
  // Every feature ends in a newline, the last one too, so the field closes with an empty piece
  // that must not disturb the ninth card.
  for (int i = 1; i <= 9; ++i) nine += "特色" + std::to_string(i) + "\n";
  f.fields["features"] = nine;
  SitePictures p;
  // The name under a picture depends on its position in this list and not on its file name:
  // equip_17.png is shown as 屠龙宝刀.
  for (int i = 1; i <= 17; ++i) p.equips.push_back("images/equip_" + std::to_string(i) + ".png");
  const std::string html = render(f, p);
  EXPECT_NE(html.find("<div class=\"feature-icon\">⚔️</div><div class=\"feature-text\">特色9</div>"), std::string::npos);
  EXPECT_NE(html.find("<img src=\"images/equip_17.png\" alt=\"屠龙宝刀\"></div><div class=\"equip-name\">屠龙宝刀</div>"),
            std::string::npos);
  EXPECT_NE(html.find("alt=\"坚固手套\""), std::string::npos);
}

TEST(SitePage, FieldsKeepTheirMarkupPathsAreEncoded) {
  SiteForm f = default_site_form("", {});
  // Fields are put into the page as markup, so this span must come out unchanged. Picture paths go
  // the other way: in the logo's name the quote becomes %22, > becomes %3E and < becomes %3C.
  f.fields["game_slogan"] = "<span style=\"color:red\">热血</span>";
  f.fields["download_url"] = "https://dl.example.com/a.zip";
  SitePictures p;
  p.logo = "images/logo.p\"ng><script>";
  const std::string html = render(f, p);
  EXPECT_NE(html.find("<p class=\"slogan\"><span style=\"color:red\">热血</span></p>"), std::string::npos);
  EXPECT_NE(html.find("<img class=\"logo\" src=\"images/logo.p%22ng%3E%3Cscript%3E\" alt=\"LOGO\">"), std::string::npos);
  EXPECT_EQ(html.find("ng><script>"), std::string::npos);
  EXPECT_NE(html.find("<a class=\"btn btn-primary\" href=\"https://dl.example.com/a.zip\">⬇️ 客户端下载</a>"),
            std::string::npos);
  EXPECT_EQ(html.find("btn-outline\" href"), std::string::npos);
  EXPECT_EQ(url_path_attr("images/shot_1.p n'g"), "images/shot_1.p%20n%27g");
  // Characters outside ASCII are encoded byte by byte from their UTF-8 form, so each of the two
  // Chinese characters gives three escapes, while the slash and the dot stay readable.
  EXPECT_EQ(url_path_attr("images/截图.png"), "images/%E6%88%AA%E5%9B%BE.png");
}

TEST(SiteForm, PresetsComeFromTheDeployment) {
  // The path is added only to an address that has none of its own, and a closing slash is not
  // doubled. A port is no path, so :8080 still gets /pay, while /client/full.zip is kept as it is.
  struct Case {
    std::string address, path, expected;
  } cases[] = {
      {"https://game.example.com", "/download.zip", "https://game.example.com/download.zip"},
      {"https://game.example.com/", "/pay", "https://game.example.com/pay"},
      {"http://1.2.3.4:8080", "/pay", "http://1.2.3.4:8080/pay"},
      {"https://cdn.example.com/client/full.zip", "/download.zip", "https://cdn.example.com/client/full.zip"},
      {"  ", "/pay", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(preset_link({{"充值入口", c.address}}, "充值入口", c.path), c.expected);
  }
  EXPECT_EQ(preset_link({}, "充值入口", "/pay"), "");
  const SiteForm f = default_site_form("12345", {{"充值入口", "https://pay.example.com"}});
  EXPECT_EQ(f.fields.at("qq"), "12345");
  EXPECT_EQ(f.fields.at("recharge_url"), "https://pay.example.com/pay");
  EXPECT_EQ(f.fields.at("download_url"), "");
  EXPECT_EQ(f.template_key, "gold");
  EXPECT_EQ(f.background, "classic");
  // Equal sizes show that the defaults hold no key beyond the field table; at() above throws for a
  // key that is absent.
  EXPECT_EQ(f.fields.size(), SITE_FIELDS.size());
}

TEST(SiteForm, PageNames) {
  EXPECT_EQ(default_page_name(""), "传奇官网.html");
  EXPECT_EQ(default_page_name("岚舟传奇"), "岚舟传奇官网.html");
  // <, > and / each turn into one underscore, which is why the closing tag's </ leaves two in a
  // row.
  EXPECT_EQ(default_page_name("<b>龙城</b>"), "_b_龙城__b_官网.html");
  // 300 bytes exceed the 255 that common file systems allow for a name, so the default name is
  // used instead of a shortened one.
  EXPECT_EQ(default_page_name(std::string(300, 'a')), "传奇官网.html");
  EXPECT_EQ(picture_copy_name("banner", "/x/Top.PNG"), "banner.PNG");
  EXPECT_EQ(picture_copy_name("logo", "/x/logo"), "logo");
}

// Sources and the generated site live in separate folders, so a listing of images/ shows nothing
// but what the generator put there.
class SiteFiles : public testing::Test {
 protected:
  std::string picture(const std::string& name, const std::string& bytes) {
    const std::string path = (src_.path() / name).string();
    write_bytes(path, bytes);
    return path;
  }
  TempDir src_, out_;
};

TEST_F(SiteFiles, PicturesAreCopiedUnderTheirNumbers) {
  SiteForm f = default_site_form("", {});
  f.banner = picture("大图.JPG", "banner bytes");
  f.logo = (src_.path() / "gone.png").string();
  f.screenshots = {picture("a.png", "A"), (src_.path() / "missing.jpg").string(), picture("c.p\"n g", "C")};
  f.equipment = {picture("刀.gif", "E1")};
  // Two days back is far enough that a copy stamped with the current time could not be mistaken
  // for one that kept the source's time.
  const auto mtime = fs::last_write_time(f.banner) - std::chrono::hours(48);
  fs::last_write_time(f.banner, mtime);
  const fs::path page = out_.path() / "site.html";
  const SiteOutcome r = generate_site(f, page);
  ASSERT_TRUE(r.ok) << r.message;
  // Numbers follow the position in the form, not the count of copies: the missing second
  // screenshot leaves a gap, and the third is still shot_3. The extension keeps its case.
  EXPECT_EQ(names_in(out_.path() / "images"),
            (std::set<std::string>{"banner.JPG", "shot_1.png", "shot_3.p\"n g", "equip_1.gif"}));
  EXPECT_EQ(file_bytes((out_.path() / "images" / "shot_3.p\"n g").string()), "C");
  EXPECT_EQ(fs::last_write_time(out_.path() / "images" / "banner.JPG"), mtime);
  EXPECT_EQ(r.pictures.screenshots, (std::vector<std::string>{"images/shot_1.png", "images/shot_3.p\"n g"}));
  EXPECT_EQ(r.pictures.logo, "");
  EXPECT_EQ(r.missing, (std::vector<std::string>{f.logo, f.screenshots[1]}));
  const std::string html = file_bytes(page.string());
  EXPECT_EQ(html, render(f, r.pictures));
  // The caption counts the pictures shown while the file name keeps the form's position, so shot_3
  // appears as screenshot 2.
  EXPECT_NE(html.find("<img src=\"images/shot_3.p%22n%20g\" alt=\"游戏截图2\"><div class=\"shot-overlay\">🎮 游戏截图 2</div>"),
            std::string::npos);
  EXPECT_EQ(r.message, "专业网页已生成：\n" + page.string() +
                           "\n\n图片已保存到 images 文件夹\n（以下图片已不存在，未复制：gone.png、missing.jpg）\n\n是否立即打开预览？");
  // Generating again over the same folder replaces the copies.
  write_bytes(f.screenshots[0], "A2");
  ASSERT_TRUE(generate_site(f, page).ok);
  EXPECT_EQ(file_bytes((out_.path() / "images" / "shot_1.png").string()), "A2");
}

TEST_F(SiteFiles, FailuresAreReported) {
  SiteForm f = default_site_form("", {});
  // No folder for the page.
  SiteOutcome r = generate_site(f, out_.path() / "no" / "site.html");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("生成网页时出错：\n无法创建目录 ")) << r.message;
  // A file where images/ should be.
  write_bytes((out_.path() / "images").string(), "x");
  r = generate_site(f, out_.path() / "site.html");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "生成网页时出错：\n无法创建目录 " + (out_.path() / "images").string() + "：已存在同名文件");
  // A folder where the page should be: pictures copied before stay.
  fs::remove(out_.path() / "images");
  fs::create_directories(out_.path() / "page.html");
  f.logo = picture("logo.png", "L");
  r = generate_site(f, out_.path() / "page.html");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.starts_with("生成网页时出错：\n无法写入 ")) << r.message;
  EXPECT_EQ(file_bytes((out_.path() / "images" / "logo.png").string()), "L");
}

struct CmdResult {
  int code;
  std::string out, err;
};
// Calls the verb in this process with string streams in place of the console. The arguments start
// behind "site", and the codes seen below are 0 for success, 1 for a refused configuration and 2
// for wrong usage.
CmdResult run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_site(args, out, err);
  return {code, out.str(), err.str()};
}

class SiteCommand : public testing::Test {
 protected:
  // The command reads deploy.json from this folder, so the variable must be set before run(). The
  // last argument overwrites a value inherited from the developer's shell.
  void SetUp() override { setenv("LANZHOU_HOME", home_.path().c_str(), 1); }
  void TearDown() override { unsetenv("LANZHOU_HOME"); }
  TempDir home_, work_;
};

TEST_F(SiteCommand, EmptyConfigGivesTheDefaultSite) {
  write_bytes(work_.file("site.json"), "{}");
  // The number 7 is no usable link. The expected form below has no recharge address, so such an
  // entry is passed over without failing the command.
  write_bytes((home_.path() / "deploy.json").string(),
              R"({"DEV_QQ": "555666", "site_links": {"客户端下载": "https://dl.example.com", "充值入口": 7}})");
  CmdResult r = run({"generate", work_.file("site.json"), work_.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path page = work_.path() / "out" / "岚舟传奇官网.html";
  EXPECT_EQ(r.out, page.string() + "\n");
  const SiteForm f = default_site_form("555666", {{"客户端下载", "https://dl.example.com"}});
  EXPECT_EQ(file_bytes(page.string()), render(f, {}));
  EXPECT_TRUE(fs::is_directory(work_.path() / "out" / "images"));
}

TEST_F(SiteCommand, ConfigKeysFillTheForm) {
  fs::create_directories(work_.path() / "pics");
  write_bytes((work_.path() / "pics" / "s1.png").string(), "S1");
  // The braces become a JSON object because each element is a pair that starts with a string. The
  // two picture paths are plain strings, so their braces become an array.
  nlohmann::json cfg = {{"template", "red"},
                        {"background", "custom"},
                        {"game_name", "  热血 "},
                        {"screenshots", {"pics/s1.png", "pics/none.png"}},
                        {"recharge_url", "https://pay.example.com/p"}};
  write_bytes(work_.file("site.json"), cfg.dump());
  CmdResult r = run({"generate", work_.file("site.json"), work_.file("out")});
  ASSERT_EQ(r.code, 0) << r.err;
  // Relative picture paths are resolved against the configuration file's folder. A missing picture
  // is only a notice on the error stream, and the exit code stays 0.
  EXPECT_EQ(r.err, "提示：图片已不存在，未复制：" + (work_.path() / "pics" / "none.png").string() + "\n");
  const std::string html = file_bytes((work_.path() / "out" / "热血官网.html").string());
  EXPECT_NE(html.find("<title>热血 - 官方网站</title>"), std::string::npos);
  EXPECT_NE(html.find("#DC2626"), std::string::npos);
  EXPECT_NE(html.find("images/shot_1.png"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://pay.example.com/p\">💰 充值入口</a>"), std::string::npos);
}

TEST_F(SiteCommand, BadInputIsRefusedWithAReason) {
  struct Case {
    std::string config;
    std::string error;
  } cases[] = {
      {"[1]", "错误：无法读取配置文件 "},
      {"{\"colour\": \"gold\"}", "：未知的键「colour」"},
      {"{\"template\": \"green\"}", "：未知模板「green」（可选 gold、blue、red）"},
      {"{\"game_name\": 5}", "：「game_name」应为文字"},
      {"{\"screenshots\": \"a.png\"}", "：「screenshots」应为图片路径的列表"},
      {"{\"background\": \"sea\"}", "：未知背景风格「sea」"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    write_bytes(work_.file("bad.json"), c.config);
    CmdResult r = run({"generate", work_.file("bad.json"), work_.file("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // A refused configuration must leave no trace: the output folder is not even created, so the
    // checks have to come before any writing.
    EXPECT_FALSE(fs::exists(work_.path() / "out"));
  }
  EXPECT_EQ(run({"generate", work_.file("none.json"), work_.file("out")}).err,
            "错误：配置文件不存在：" + work_.file("none.json") + "\n");
  // The missing output folder is a usage error, reported as 2 although bad.json still holds the
  // last refused configuration, which would give 1.
  EXPECT_EQ(run({"generate", work_.file("bad.json")}).code, 2);
  EXPECT_EQ(run({"publish"}).code, 2);
  CmdResult help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("lanzhoukit site generate CONFIG.json OUTDIR"), std::string::npos);
}

TEST_F(SiteCommand, TheProgramRunsTheVerb) {
  write_bytes(work_.file("site.json"), "{\"game_name\": \"龙城\"}");
  // The variable is set in front of the command, so the shell passes it to the program alone. The
  // single quotes protect blanks in the paths but would not survive a quote inside one.
  const std::string cmd = std::string("LANZHOU_HOME='") + home_.path().string() + "' '" + LZK_BINARY +
                          "' site generate '" + work_.file("site.json") + "' '" + work_.file("out") + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(fs::exists(work_.path() / "out" / "龙城官网.html"));
}

}  // namespace
}  // namespace lzk
