/*
 * Turns the words after `fakeplayers` into writing, deploying or removing the fake-player script
 * files. The dispatcher picks a handler from a static verb table. Generating and deploying both
 * read the JSON config first and then the program's deploy settings, which supply the password;
 * removal needs only the server directory. Results and progress go to the output stream and
 * problems to the error stream, while the returned Status tells the dispatcher how the command
 * ended.
 */
#include "cli/fakeplayers_cmd.h"


#include <ctime>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "base/platform.h"
#include "shell/settings.h"
#include "base/json_store.h"
#include "base/text_io.h"
#include "fakeplayers/fake_deploy.h"
#include "fakeplayers/fake_script.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;

using cli::Group;
using cli::Io;
using cli::Status;
using cli::Verb;

// Returns true once c has been filled from the JSON file. A missing file, an unreadable one and
// one whose content is rejected each print their own error here, so callers just return Failed on
// false and must not go on to use c.
bool load_config(const std::string& path, FakeConfig& c, std::ostream& err) {
  JsonRead r = read_json(platform::path_from_utf8(path));
  if (r.state == JsonState::Missing) {
    err << "错误：配置文件不存在：" << path << "\n";
    return false;
  }
  if (r.state == JsonState::Unreadable) {
    err << "错误：无法读取配置文件 " << path << "：" << r.reason << "\n";
    return false;
  }
  std::string why;
  if (!fake_config_from_json(r.data, c, why)) {
    err << "错误：" << path << "：" << why << "\n";
    return false;
  }
  return true;
}

Status cmd_generate(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 2) {
    return Status::Usage;
  }
  FakeConfig c;
  if (!load_config(args[0], c, err)) return Status::Failed;
  FakeFiles files;
  // The password comes from the deploy settings and not from CONFIG.json, so a problem in those
  // settings ends the command before anything is written.
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    err << "错误：" << deploy.problem << "\n";
    return Status::Failed;
  }
  // The lambda is called on the spot, so the third argument is a finished local-time string. The
  // format yields 19 characters, which fit the 32-byte buffer with the terminator.
  Result r = make_fake_files(c, deploy.fake_password, [] {
    std::time_t t = std::time(nullptr);
    const std::tm tm = platform::local_time(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  }(), files);
  if (!r.ok) {
    err << "错误：" << r.message << "\n";
    return Status::Failed;
  }
  const fs::path dir = platform::path_from_utf8(args[1]);
  // A failed write arrives as an exception; catching it here turns it into an error line and a
  // Failed status.
  try {
    write_fake_files(dir, files);
  } catch (const std::exception& e) {
    err << "错误：写入 " << platform::path_to_utf8(dir) << " 失败：" << e.what() << "\n";
    return Status::Failed;
  }
  out << "已生成：" << platform::path_to_utf8(dir / platform::path_from_utf8("假人系统.txt")) << "\n已生成：" << platform::path_to_utf8(dir / platform::path_from_utf8("假人配置.ini")) << "\n";
  return Status::Done;
}

Status cmd_deploy(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 2) {
    return Status::Usage;
  }
  FakeConfig c;
  if (!load_config(args[1], c, err)) return Status::Failed;
  // Must follow load_config: the directory on the command line replaces whatever target_dir the
  // config supplied.
  c.target_dir = args[0];
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    err << "错误：" << deploy.problem << "\n";
    return Status::Failed;
  }
  FakeDeployment d = deploy_fake_players(c, deploy.fake_password, deploy.dev_qq, [&](const std::string& l) { out << l << "\n"; });
  // A deployment that is ok but has a severity other than Info is printed as a warning on err and
  // returns Failed, so calling scripts notice it. Only ok together with Info counts as Done.
  const bool complete = d.ok && d.severity == Severity::Info;
  (complete ? out : err) << (d.ok ? (complete ? "" : "警告：") : "错误：") << d.message << "\n";
  return complete ? Status::Done : Status::Failed;
}

Status cmd_undeploy(const std::vector<std::string>& args, Io& io) {
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  if (args.size() != 1) {
    return Status::Usage;
  }
  Result r = undeploy_fake_players(args[0], [&](const std::string& l) { out << l << "\n"; });
  (r.ok ? out : err) << (r.ok ? "" : "错误：") << r.message << "\n";
  return r.ok ? Status::Done : Status::Failed;
}

}  // namespace

const Group& fakeplayers_group() {
  // Static storage keeps the table and the group alive after the return, since callers receive a
  // reference.
  static const Verb verbs[] = {
      {"generate", "generate CONFIG.json OUTDIR", "生成 假人系统.txt 和 假人配置.ini 到 OUTDIR（GBK、CRLF）", cmd_generate},
      {"deploy", "deploy SERVER_DIR CONFIG.json", "部署到服务端目录：两个文件、QFunction-0.txt 启动调用、部署说明和备份目录",
       cmd_deploy},
      {"undeploy", "undeploy SERVER_DIR", "卸载：移除启动调用、两个文件和部署说明（先备份）", cmd_undeploy},
  };
  static const Group group{
      "fakeplayers",
      "fakeplayers <命令> ...",
      "假人脚本：生成、部署到服务端、卸载（{verbs}）",
      "<命令> [参数]",
      "",
      "命令：",
      32,
      "CONFIG.json 每个键对应「假人系统」窗口「基本配置」页的一项（birth_map、birth_x1 … town_y2、count、\n"
      "login_interval、start_level、start_gold、hunt_chance、run_interval、hunt_interval、bag_clear、\n"
      "sexes、classes、switches、target_dir），缺少的键取窗口的默认值；与窗口「💾 保存配置」写出的文件相同。\n"
      "假人账号的密码取程序目录 deploy.json 中的 fake_password（不能为空，不含空格）。\n",
      verbs};
  return group;
}

int run_fakeplayers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The last two fields, home and operator name, stay empty because no handler here reads them.
  Io io{std::cin, out, err, {}, {}};
  return dispatch(fakeplayers_group(), args, io);
}

}  // namespace lzk
