/*
 * Writes a promotional web page from a JSON configuration file. The one verb, generate, reads the
 * configuration, starts from a form filled with defaults and deploy settings, lays the JSON over
 * it, makes the output directory and has generate_site write the page. A failed step prints a
 * message and ends the run, so nothing is written until the configuration has been accepted.
 */
#include "cli/site_cmd.h"

#include <filesystem>
#include <iostream>
#include <ostream>
#include <system_error>

#include "base/platform.h"
#include "shell/settings.h"
#include "base/json_store.h"
#include "sitegen/site_generate.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// The configuration file, for `site --help` and `site generate --help`.
const char* const kConfigText =
    "（OUTDIR 不存在时会创建）。配置文件是一个 JSON 对象，每个键对应网页生成窗口的一项，缺少的键用窗口的默认值，\n"
    "所以 {} 生成默认网页：\n"
    "  template      模板：gold（金色传奇版）、blue（蓝焰科技版）、red（热血战斗版）\n"
    "  background    背景风格：classic、shabak、dragon、mfa、custom\n"
    "  wallpaper、banner、logo        图片路径（背景壁纸、顶部Banner、游戏LOGO）\n"
    "  screenshots、equipment         图片路径的列表（游戏截图、装备图片）\n"
    "  game_name、game_slogan、version、open_date、game_desc、features、notice、\n"
    "  qq、qq_group、wechat、download_url、recharge_url   文字（特色和公告每行一条）\n"
    "相对的图片路径从配置文件所在的文件夹算起。客服QQ和两个链接的默认值来自 deploy.json\n"
    "（DEV_QQ，以及 site_links 中的「客户端下载」「充值入口」），没有配置的链接不出现在网页上。\n";

Status cmd_generate(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 2) return usage_error(io, "generate 需要配置文件和输出目录两个参数");
  const fs::path config = platform::path_from_utf8(args[0]);
  const fs::path outdir = platform::path_from_utf8(args[1]);
  JsonRead doc = read_json(config, require_object);
  if (doc.state == JsonState::Missing) {
    err << "错误：配置文件不存在：" << platform::path_to_utf8(config) << "\n";
    return Status::Failed;
  }
  if (doc.state == JsonState::Unreadable) {
    err << "错误：无法读取配置文件 " << platform::path_to_utf8(config) << "：" << doc.reason << "\n";
    return Status::Failed;
  }
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    err << "错误：" << deploy.problem << "\n";
    return Status::Failed;
  }
  // The defaults go in first, so keys absent from the JSON keep them. The configuration's folder
  // is passed along because relative image paths count from there, not from the working directory.
  SiteForm form = default_site_form(deploy.dev_qq, deploy.site_links);
  if (std::string why = site_form_from_json(doc.data, config.parent_path(), form); !why.empty()) {
    err << "错误：" << platform::path_to_utf8(config) << "：" << why << "\n";
    return Status::Failed;
  }
  std::error_code ec;
  fs::create_directories(outdir, ec);
  // With ec clear the path can still be something other than a directory, which is why the message
  // has a second wording.
  if (ec || !fs::is_directory(outdir)) {
    err << "错误：无法创建输出目录 " << platform::path_to_utf8(outdir) << "：" << (ec ? describe_errno(ec.value()) : "已存在同名文件")
        << "\n";
    return Status::Failed;
  }
  // The page name is taken after the JSON was applied, so a game_name given there decides it.
  const fs::path page = outdir / platform::path_from_utf8(default_page_name(read_site_field(form.fields["game_name"])));
  const SiteOutcome r = generate_site(form, page);
  if (!r.ok) {
    err << "错误：" << r.message << "\n";
    return Status::Failed;
  }
  // Missing images are only hints: the page is written and the verb still ends as Done. out
  // receives the page's path alone, so a script can capture it.
  for (const auto& m : r.missing) err << "提示：图片已不存在，未复制：" << m << "\n";
  out << platform::path_to_utf8(page) << "\n";
  return Status::Done;
}

}  // namespace

const Group& site_group() {
  // Both texts share kConfigText and are static, so they live as long as the static verbs and
  // group built from them; they must stay above those.
  static const std::string generate_help =
      std::string("用法：lanzhoukit site generate CONFIG.json OUTDIR\n"
                  "\n"
                  "按配置文件生成宣传网页：OUTDIR 中写入「<游戏名称>官网.html」和放图片副本的 images 文件夹\n") +
      kConfigText;
  static const std::string notes =
      std::string("generate 在 OUTDIR 中写入「<游戏名称>官网.html」和放图片副本的 images 文件夹\n") + kConfigText + "\n";
  static const Verb verbs[] = {
      {"generate", "generate CONFIG.json OUTDIR", "按配置文件生成宣传网页（网页文件和 images 图片文件夹）", cmd_generate,
       generate_help},
  };
  static const Group group{"site",
                           "site generate CONFIG.json OUTDIR",
                           "按配置文件生成宣传网页（网页文件和 images 图片文件夹）",
                           "generate CONFIG.json OUTDIR",
                           "",
                           "命令：",
                           32,
                           notes,
                           verbs};
  return group;
}

// generate reads neither standard input nor the operator's name, so the name stays empty.
int run_site(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Io io{std::cin, out, err, {}, {}};
  return dispatch(site_group(), args, io);
}

}  // namespace lzk
