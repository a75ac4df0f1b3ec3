/*
 * Checks for, fetches and installs a new program version, and gives the publisher the means to
 * make keys and sign files. check and apply both take their address and public key from the deploy
 * settings through load_settings and stop if those are unusable; keypair and sign need no
 * settings. apply only prepares the update and starts a separate launcher, which replaces the
 * program files after this process has exited. Results go to out, while errors and download
 * progress go to err.
 */
#include "cli/update_cmd.h"

#include <filesystem>
#include <ostream>

#include "base/platform.h"
#include "base/process.h"
#include "base/text_io.h"
#include "shell/settings.h"
#include "update/update_sign.h"
#include "update/updater.h"

namespace lzk {
namespace {

namespace fs = std::filesystem;

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// The update settings of deploy.json, or why there are none (printed).
bool load_settings(Io& io, update::UpdateSettings& s) {
  const DeployConfig deploy = load_deploy();
  if (!deploy.problem.empty()) {
    io.err << "错误：" << deploy.problem << "\n";
    return false;
  }
  s = {deploy.update_url, deploy.update_public_key};
  if (std::string bad = update::settings_problem(s); !bad.empty()) {
    io.err << bad << "\n";
    return false;
  }
  return true;
}

// Prints the notes indented, one output line for each line of text. For two lines a and b (size 3)
// the loop prints positions 0 to 1 and 2 to 3, then i becomes 4 and ends it; setting j to the size
// covers a last line without a newline.
void print_notes(Io& io, const std::string& notes) {
  if (notes.empty()) return;
  io.out << "更新说明：\n";
  size_t i = 0;
  while (i <= notes.size()) {
    size_t j = notes.find('\n', i);
    if (j == std::string::npos) j = notes.size();
    io.out << "  " << notes.substr(i, j - i) << "\n";
    i = j + 1;
  }
}

Status cmd_check(const std::vector<std::string>& args, Io& io) {
  if (!args.empty()) return usage_error(io, "check 不带参数");
  update::UpdateSettings s;
  if (!load_settings(io, s)) return Status::Failed;
  update::Check c = update::check_for_update(s, APP_VER);
  io.out << "当前版本：" << APP_VER << "\n";
  bool last_ok = false;
  // The outcome of the previous update is printed before the check's own result is tested, so it
  // appears even when the check failed.
  if (std::string last = update::last_outcome(platform::path_from_utf8(base_dir_of_executable()), &last_ok); !last.empty()) {
    io.out << "上次更新：" << last << (last_ok ? "" : "（未完成）") << "\n";
  }
  if (!c.result.ok) {
    io.err << "错误：" << c.result.message << "\n";
    return Status::Failed;
  }
  const update::Manifest& m = c.offer.manifest;
  io.out << "提供版本：" << m.version
         << (c.offer.newer ? "（较新，可用 lanzhoukit update apply 安装）" : "（不高于当前版本，无需更新）") << "\n";
  io.out << "安装包：" << c.offer.archive_url << "（" << m.size << " 字节）\n";
  print_notes(io, m.notes);
  return Status::Done;
}

Status cmd_apply(const std::vector<std::string>& args, Io& io) {
  bool restart = true;
  for (const auto& a : args) {
    if (a == "--no-restart") restart = false;
    else return usage_error(io, "未知参数「" + a + "」");
  }
  update::UpdateSettings s;
  if (!load_settings(io, s)) return Status::Failed;
  const fs::path program_dir = platform::path_from_utf8(base_dir_of_executable());
  // -1 differs from every percentage, so the first callback prints even at 0%. If it is still -1
  // afterwards, there is no progress line to end.
  int shown = -1;
  update::Prepared p = update::prepare_update(program_dir, s, APP_VER, [&](uint64_t done, uint64_t total) {
    // A total of 0 gives 0% instead of a division by zero; 512 of 2048 bytes give 25. Repeats of
    // the same percentage are dropped to keep the output small.
    int percent = total ? static_cast<int>(done * 100 / total) : 0;
    if (percent == shown) return;
    shown = percent;
    io.err << "\r下载中：" << done / 1024 << " / " << total / 1024 << " KiB（" << percent << "%）" << std::flush;
  });
  if (shown >= 0) io.err << "\n";
  if (!p.result.ok) {
    io.err << "错误：" << p.result.message << "\n";
    return Status::Failed;
  }
  const std::string& version = p.offer.manifest.version;
  // The launcher gets this process's id and the wish to restart. Done therefore means that the
  // launcher was started, not that the update succeeded; check shows the outcome later.
  Result started = update::start_launcher(program_dir, version, current_pid(), restart);
  if (!started.ok) {
    io.err << "错误：" << started.message << "\n";
    return Status::Failed;
  }
  io.out << "已下载并校验 " << version << "（当前 " << APP_VER << "）。\n";
  print_notes(io, p.offer.manifest.notes);
  io.out << "更新程序（进程 " << started.count << "）将在本程序退出后替换程序文件、检查新版本"
         << (restart ? "并启动它" : "") << "；结果记在 " << platform::path_to_utf8(program_dir / ".update" / "last.json") << "\n";
  return Status::Done;
}

Status cmd_keypair(const std::vector<std::string>& args, Io& io) {
  if (args.size() != 1) return usage_error(io, "keypair 需要一个目录参数");
  const fs::path dir = platform::path_from_utf8(args[0]);
  std::error_code ec;
  // Either file is enough to refuse: replacing a secret key would leave installed copies with a
  // public key that does not match new signatures.
  if (fs::exists(dir / "secret.key", ec) || fs::exists(dir / "public.key", ec)) {
    io.err << "错误：" << platform::path_to_utf8(dir) << " 中已有 secret.key 或 public.key，不会覆盖\n";
    return Status::Failed;
  }
  fs::create_directories(dir, ec);
  update::KeyPair k = update::make_keypair();
  try {
    // The secret key gets mode 0600, readable and writable by its owner only; the public key gets
    // 0644, readable by other users too.
    write_file_atomic(dir / "secret.key", k.secret_key + "\n", 0600);
    write_file_atomic(dir / "public.key", k.public_key + "\n", 0644);
  } catch (const FileError& e) {
    io.err << "错误：" << e.what() << "\n";
    return Status::Failed;
  }
  io.out << "已生成密钥对：\n  私钥 " << platform::path_to_utf8(dir / "secret.key") << "（保密，不要放进代码仓库或安装包）\n  公钥 "
         << platform::path_to_utf8(dir / "public.key") << "，填入 deploy.json 的 update_public_key：\n  " << k.public_key << "\n";
  return Status::Done;
}

Status cmd_sign(const std::vector<std::string>& args, Io& io) {
  if (args.size() != 3 || args[1] != "--key") return usage_error(io, "用法：sign 文件 --key 私钥文件");
  const fs::path file = platform::path_from_utf8(args[0]);
  std::string bytes, secret;
  try {
    bytes = read_bytes(file, update::MAX_MANIFEST_BYTES);
    secret = read_bytes(platform::path_from_utf8(args[2]), 4096);
  } catch (const FileError& e) {
    io.err << "错误：" << e.what() << "\n";
    return Status::Failed;
  }
  std::string why;
  // The signature covers the exact bytes read, so any later edit of the file, even to a line end,
  // needs a new one.
  auto sig = update::sign_detached(bytes, secret, why);
  if (!sig) {
    io.err << "错误：" << args[2] << "：" << why << "\n";
    return Status::Failed;
  }
  // .sig is appended to the whole name, so manifest.json becomes manifest.json.sig and keeps its
  // extension.
  const fs::path out = platform::path_from_utf8(platform::path_to_utf8(file) + ".sig");
  try {
    write_file_atomic(out, *sig + "\n");
  } catch (const FileError& e) {
    io.err << "错误：" << e.what() << "\n";
    return Status::Failed;
  }
  io.out << platform::path_to_utf8(out) << "\n";
  return Status::Done;
}

}  // namespace

const Group& update_group() {
  static const Verb verbs[] = {
      {"check", "check", "检查是否有新版本：显示当前版本、提供的版本和更新说明", cmd_check},
      {"apply", "apply [--no-restart]",
       "下载、校验并安装新版本（便携版）；本程序退出后替换程序文件，\n"
       "检查新版本能启动后再启动它（--no-restart：只替换和检查，不启动）",
       cmd_apply},
      {"keypair", "keypair DIR", "生成更新签名用的密钥对：DIR/secret.key（私钥）和 DIR/public.key（公钥）", cmd_keypair},
      {"sign", "sign FILE --key SECRET.key", "用私钥签名更新清单，写出 FILE.sig", cmd_sign},
  };
  static const Group group{"update",
                           "update <命令> ...",
                           "便携版的自动更新与发布者的签名（{verbs}）",
                           "<命令> ...",
                           "",
                           "命令：",
                           34,
                           "自动更新需要 deploy.json 中的 update_url（更新清单 manifest.json 的 http/https 地址）和\n"
                           "update_public_key（签名公钥，base64）。清单的签名、安装包的大小和 SHA-256 都校验通过才会安装；\n"
                           "只替换安装包中列出的程序文件，设置、登记表等数据文件保持不动。\n"
                           "通过系统软件包（.deb）安装的程序请用 apt 更新。\n",
                           verbs};
  return group;
}

}  // namespace lzk
