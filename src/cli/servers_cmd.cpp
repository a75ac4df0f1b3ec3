/*
 * Lets an operator keep a list of game servers and use it from the command line: show, add and
 * remove entries, test ports, and copy drop files to or from the servers. run_servers packs the
 * streams and the operator's name into an Io and hands it to dispatch with the verb table of
 * servers_group. Each verb builds its own ServerBook through book_of; add and remove change the
 * list through update, the others read it through load. Push and pull settle the FTP encryption
 * mode before they load the list.
 */
#include "cli/servers_cmd.h"

#include <filesystem>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "base/platform.h"

#include "shell/settings.h"
#include "base/number_text.h"
#include "servers/ftp_client.h"
#include "servers/remote_store.h"
#include "servers/secret_box.h"
#include "servers/server_book.h"
#include "servers/server_ops.h"

namespace lzk {
namespace {
namespace fs = std::filesystem;

using cli::Group;
using cli::Io;
using cli::Status;
using cli::usage_error;
using cli::Verb;

// One line from `in`; without echo when it is a terminal.
std::string read_secret(std::istream& in, std::ostream& err, const char* prompt) {
  // Echo is switched off only for the real standard input on a terminal; another stream, or piped
  // input, is read without a prompt.
  const bool tty = &in == &std::cin && platform::input_is_terminal();
  std::string line;
  if (tty) {
    err << prompt << std::flush;
    platform::EchoOff quiet;
    std::getline(in, line);
  } else {
    std::getline(in, line);
  }
  if (tty) err << "\n";
  // Piped text with CRLF line ends leaves a carriage return after getline, which would otherwise
  // become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// On an unknown value ok is false and the returned Off only fills the slot, so callers must test
// ok before they use the mode.
FtpTls server_tls(std::ostream& err, bool& ok) {
  auto tls = parse_ftp_tls(load_deploy().server_ftp_tls);
  ok = tls.has_value();
  if (!ok) err << "错误：deploy.json 中的 SERVER_FTP_TLS 应为 off、try 或 require\n";
  return tls.value_or(FtpTls::Off);
}

// The records the names pick (all of them for none); unknown names are reported.
bool pick(const std::vector<ServerRecord>& list, const std::vector<std::string>& names, std::vector<size_t>& out,
          std::ostream& err) {
  if (names.empty()) {
    for (size_t i = 0; i < list.size(); ++i) out.push_back(i);
    return true;
  }
  bool all_found = true;
  for (const auto& n : names) {
    bool found = false;
    // The scan does not stop at the first match, so one name can pick several servers: with A, B,
    // A in the list, asking for A adds 0 and 2. A name given twice adds its indices twice.
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == n) {
        out.push_back(i);
        found = true;
      }
    }
    if (!found) {
      err << "错误：没有名为「" << n << "」的服务器\n";
      all_found = false;
    }
  }
  // False still leaves the names that were found in out, so probe and push go on with those and
  // only the exit status turns to Failed.
  return all_found;
}

void summary(std::ostream& out, const std::string& name, int ok, int failed) {
  out << "server=" << name << " ok=" << ok << " failed=" << failed << "\n";
}

// The operator's server list.
ServerBook book_of(const Io& io) {
  return ServerBook(io.operator_name, process_store(), local_servers_file(), user_secret_box());
}

// Rows go to out and the load status to err, so the tab-separated output can be piped on. A failed
// remote load still prints the rows there are, but the verb ends as Failed.
Status cmd_list(const std::vector<std::string>& rest, Io& io) {
  if (!rest.empty()) return usage_error(io, "list 不需要参数");
  ServerBook book = book_of(io);
  ServerListLoad l = book.load();
  for (size_t i = 0; i < l.servers.size(); ++i) {
    const ServerRecord& r = l.servers[i];
    std::string port = r.port;
    io.out << r.name << '\t' << r.ip << '\t' << (port.empty() ? "3389" : port) << '\t'
           << r.user << '\t' << r.ftp_dir;
    if (i < l.unsynced.size() && l.unsynced[i]) io.out << '\t' << UNSYNCED_MARK;
    io.out << "\n";
  }
  io.err << l.status << "\n";
  return l.remote_failed ? Status::Failed : Status::Done;
}

Status cmd_add(const std::vector<std::string>& rest, Io& io) {
  if (rest.size() < 2) return usage_error(io, "add 需要 NAME 和 IP");
  // The map holds the defaults and is also the list of accepted options, so a key missing from it
  // is refused. A repeated option keeps its last value.
  std::map<std::string, std::string> opt = {{"--port", "3389"}, {"--user", ""}, {"--ftp-port", "21"},
                                            {"--ftp-user", ""}, {"--ftp-dir", ""}};
  // Options come in pairs from index 2 on. With NAME IP --port, i is 2 and the size is 3, so the
  // missing value is caught before rest[i + 1] is read.
  for (size_t i = 2; i < rest.size(); i += 2) {
    if (!opt.count(rest[i]) || i + 1 >= rest.size()) return usage_error(io, "未知或缺少值的选项「" + rest[i] + "」");
    opt[rest[i]] = rest[i + 1];
  }
  for (const char* p : {"--port", "--ftp-port"}) {
    auto v = read_whole(opt[p]);
    if (!v || *v < 1 || *v > 65535) return usage_error(io, std::string(p) + " 应为 1 到 65535 之间的整数");
  }
  ServerBook book = book_of(io);
  ServerRecord r;
  r.name = rest[0];
  r.ip = rest[1];
  r.port = opt["--port"];
  r.user = opt["--user"];
  r.ftp_port = opt["--ftp-port"];
  r.ftp_user = opt["--ftp-user"];
  r.ftp_dir = opt["--ftp-dir"];
  // The order is fixed: the first input line is the remote login password, the second the FTP
  // password.
  book.set_password(r, "pass", read_secret(io.in, io.err, "远程登录密码："));
  book.set_password(r, "ftp_pass", read_secret(io.in, io.err, "FTP 密码："));
  Result s = book.update([&](std::vector<ServerRecord>& list) {
    list.push_back(r);
    return Result::done("已保存服务器：" + rest[0] + "（" + rest[1] + "）");
  });
  io.out << s.message << "\n";
  return s.ok ? Status::Done : Status::Failed;
}

// Removes a server only when exactly one carries the name. An absent name counts as done, with the
// list left alone, while namesakes are refused because the name cannot tell which one is meant.
Status cmd_remove(const std::vector<std::string>& rest, Io& io) {
  if (rest.size() != 1) return usage_error(io, "remove 需要且只需要一个服务器名称");
  ServerBook book = book_of(io);
  bool absent = false;
  Result s = book.update([&](std::vector<ServerRecord>& list) {
    std::vector<size_t> hit;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].name == rest[0]) hit.push_back(i);
    }
    if (hit.empty()) {
      // Nothing to remove; the list is not written.
      absent = true;
      return Result::error("没有名为「" + rest[0] + "」的服务器，清单未改动");
    }
    if (hit.size() > 1) {
      return Result::error("错误：有 " + std::to_string(hit.size()) + " 个服务器都叫「" + rest[0] +
                           "」，请先在服务器管理窗口中区分后再删除");
    }
    list.erase(list.begin() + static_cast<long>(hit[0]));
    return Result::done("已删除服务器 " + rest[0]);
  });
  // absent separates this case from the other failures of update, which end as Failed.
  if (absent) {
    io.err << s.message << "\n";
    return Status::Done;
  }
  (s.severity == Severity::Error && s.message.rfind("错误：", 0) == 0 ? io.err : io.out) << s.message << "\n";
  return s.ok ? Status::Done : Status::Failed;
}

Status cmd_probe(const std::vector<std::string>& rest, Io& io) {
  ServerBook book = book_of(io);
  ServerListLoad l = book.load();
  std::vector<size_t> idx;
  bool found = pick(l.servers, rest, idx, io.err);
  bool all_ok = found;
  for (size_t i : idx) {
    Result r = probe_server(l.servers[i].ip, l.servers[i].port);
    io.out << r.status << "\n";
    summary(io.out, l.servers[i].name, r.ok ? 1 : 0, r.ok ? 0 : 1);
    all_ok = all_ok && r.ok;
  }
  return all_ok ? Status::Done : Status::Failed;
}

Status cmd_push(const std::vector<std::string>& rest, Io& io) {
  if (rest.empty()) return usage_error(io, "push 需要目录");
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  std::string dir = rest[0];
  std::vector<std::string> names(rest.begin() + 1, rest.end());
  bool all = !names.empty() && names[0] == "--all";
  // pick reads an empty name list as all servers, so a missing name must be refused here; --all
  // then asks for that on purpose by clearing names.
  if (names.empty() || (all && names.size() > 1)) return usage_error(io, "请写出服务器名称，或用 --all 上传到全部服务器");
  if (all) names.clear();
  std::error_code ec;
  if (!fs::is_directory(platform::path_from_utf8(dir), ec)) {
    err << "错误：目录不存在：" << dir << "\n";
    return Status::Failed;
  }
  std::vector<std::string> files = drop_files_in({dir});
  if (files.empty()) {
    err << "错误：目录中没有 .txt/.db/.ini 爆率文件：" << dir << "\n";
    return Status::Failed;
  }
  bool tls_ok = true;
  FtpTls tls = server_tls(err, tls_ok);
  if (!tls_ok) return Status::Failed;
  ServerBook book = book_of(io);
  ServerListLoad l = book.load();
  std::vector<size_t> idx;
  bool all_ok = pick(l.servers, names, idx, err);
  for (size_t i : idx) {
    const ServerRecord& rec = l.servers[i];
    std::string name = rec.name;
    ServerFtp ftp = desktop_ftp(book, rec, tls);
    // A server without an FTP account, or with a password this machine cannot decrypt, counts all
    // its files as failed, and the loop moves on to the next server.
    if (ftp.endpoint.user.empty()) {
      out << "请填写该服务器的 FTP 账号/FTP 密码（用于直传覆盖）\n";
      summary(out, name, 0, static_cast<int>(files.size()));
      all_ok = false;
      continue;
    }
    if (ftp.locked) {
      out << "FTP 密码无法在本机解密（在别的电脑保存或地址已改），请在服务器管理中重新填写\n";
      summary(out, name, 0, static_cast<int>(files.size()));
      all_ok = false;
      continue;
    }
    TransferResult t = upload_drop_files(ftp, files);
    out << t.message << "\n";
    // Files not transferred count as failed: 5 files with 3 done give ok=3 failed=2.
    int failed = static_cast<int>(files.size()) - t.done;
    summary(out, name, t.done, failed);
    all_ok = all_ok && t.ok && failed == 0;
  }
  return all_ok ? Status::Done : Status::Failed;
}

Status cmd_pull(const std::vector<std::string>& rest, Io& io) {
  if (rest.size() != 2) return usage_error(io, "pull 需要服务器名称和目录");
  std::ostream& out = io.out;
  std::ostream& err = io.err;
  bool tls_ok = true;
  FtpTls tls = server_tls(err, tls_ok);
  if (!tls_ok) return Status::Failed;
  ServerBook book = book_of(io);
  ServerListLoad l = book.load();
  std::vector<size_t> idx;
  for (size_t i = 0; i < l.servers.size(); ++i) {
    if (l.servers[i].name == rest[0]) idx.push_back(i);
  }
  // pull needs exactly one match, since files from two namesakes would land in the same directory.
  if (idx.size() != 1) {
    err << (idx.empty() ? "错误：没有名为「" + rest[0] + "」的服务器\n"
                        : "错误：有多个服务器都叫「" + rest[0] + "」，无法确定从哪一个下载\n");
    return Status::Failed;
  }
  std::error_code ec;
  fs::create_directories(platform::path_from_utf8(rest[1]), ec);
  if (!fs::is_directory(platform::path_from_utf8(rest[1]), ec)) {
    err << "错误：无法创建目录：" << rest[1] << "\n";
    return Status::Failed;
  }
  ServerFtp ftp = desktop_ftp(book, l.servers[idx[0]], tls);
  if (ftp.locked) {
    out << "FTP 密码无法在本机解密（在别的电脑保存或地址已改），请在服务器管理中重新填写\n";
    summary(out, rest[0], 0, 1);
    return Status::Failed;
  }
  TransferResult t = download_drop_files(ftp, rest[1]);
  out << t.message << "\n";
  // failed is the number of files not written, or 1 when the transfer failed without listing such
  // a file, so a failure does not show as failed=0. Two unwritten files give 2; a failure with
  // none listed gives 1.
  summary(out, rest[0], t.done, static_cast<int>(t.not_written.size()) + (t.ok || !t.not_written.empty() ? 0 : 1));
  return t.ok ? Status::Done : Status::Failed;
}

}  // namespace

// Builds the verb table once, on the first call, and returns the same object afterwards. A new
// verb needs a row here and a handler taking the words and an Io.
const Group& servers_group() {
  static const Verb verbs[] = {
      {"list", "list", "列出本操作员的服务器（名称、IP、端口、账号、爆率远程目录，以制表符分隔）", cmd_list},
      {"add", "add NAME IP [--port P] [--user U] [--ftp-port P] [--ftp-user U] [--ftp-dir D]",
       "新增服务器；远程登录密码和 FTP 密码从标准输入读取（各一行）", cmd_add},
      {"remove", "remove NAME", "删除服务器（同名多个时拒绝）", cmd_remove},
      {"probe", "probe [NAME…]", "测试远程端口（不写名称则测试全部）", cmd_probe},
      {"push", "push DIR [NAME…|--all]", "把 DIR 中全部 .txt/.db/.ini 爆率文件覆盖上传到服务器（原文件先备份为 .bak）",
       cmd_push},
      {"pull", "pull NAME DIR", "把服务器爆率远程目录中的 .txt/.db/.ini 文件下载到 DIR", cmd_pull},
  };
  static const Group group{
      "servers",
      "servers <命令> ...",
      "游戏服务器清单：列出、新增、删除、测试端口、批量上传与下载爆率文件（{verbs}）",
      "<命令> [参数]",
      "",
      "命令：",
      29,
      "服务器清单保存在程序目录的 servers.json，并在 deploy.json 配置了 REMOTE_HOST 时同步到远程存储。\n"
      "每个服务器最后输出一行 server=名称 ok=成功数 failed=失败数。\n",
      verbs};
  return group;
}

int run_servers(const std::vector<std::string>& args, const std::string& operator_name, std::istream& in,
                std::ostream& out, std::ostream& err) {
  Io io{in, out, err, {}, operator_name};
  return dispatch(servers_group(), args, io);
}

}  // namespace lzk
