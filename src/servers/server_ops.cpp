/*
 * Checks servers over TCP, moves drop files to and from them by FTP, and starts a remote desktop
 * client. desktop_ftp or web_ftp first turns a stored record into FTP settings, revealing the
 * password; each transfer then opens its own session from those settings. A bulk upload goes
 * through intermediate names on the server, and the next one begins by clearing up what an
 * interrupted run left under them. The bulk transfers note a file the server refuses and go on,
 * while a lost connection ends the run.
 */
#include "servers/server_ops.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "base/unicode_text.h"
#include "base/number_text.h"
#include "base/text_io.h"
#include "base/tree_path.h"
#include "servers/server_book.h"

namespace lzk {
namespace fs = std::filesystem;
namespace {

std::string trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The whole number in a port field, `fallback` when empty; 0 when it is no port.
int port_of(const std::string& text, int fallback) {
  // Example: " 8021 " gives 8021, an empty field gives the fallback, and "70000" gives 0. Valid
  // ports start at 1, which leaves 0 free as the mark of a bad one.
  std::string t = trim(text);
  if (t.empty()) return fallback;
  auto v = read_whole(t);
  if (!v || *v < 1 || *v > 65535) return 0;
  return static_cast<int>(*v);
}

// Case is ignored, so A.TXT counts. The name must be longer than the ending, which leaves out a
// file called just .txt. The unsigned char keeps std::tolower defined for the bytes of UTF-8
// names.
bool drop_name(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
  };
  return ends(".txt") || ends(".db") || ends(".ini");
}

std::string last_component(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::string tcp_connect_error(const std::string& host, int port, int timeout_s) {
  return platform::tcp_connect_error(host, port, timeout_s);
}

namespace {

// The password is revealed against the record as stored, not the trimmed host, because address and
// port are part of what it was protected with. When it does not open, pass is empty and locked is
// set. A bad port arrives in the endpoint as 0.
ServerFtp make_ftp(const ServerBook& book, const ServerRecord& rec, const std::string& port, const std::string& user,
                   const char* pass_key, FtpTls tls) {
  ServerFtp out;
  out.endpoint.host = trim(rec.ip);
  out.endpoint.port = port_of(port, 21);
  out.endpoint.user = user;
  RevealedPassword pw = book.reveal(rec, pass_key);
  out.endpoint.pass = pw.plain;
  out.locked = pw.locked;
  out.endpoint.tls = tls;
  out.dir = rec.ftp_dir;
  if (out.dir.empty()) out.dir = "/";
  return out;
}

}  // namespace

// why holds the first problem found and stays empty when the connection succeeded. Address and
// port are checked before a connection is tried. message is the full text with advice, status a
// single line.
Result probe_server(const std::string& host, const std::string& port_text, int timeout_s) {
  std::string ip = trim(host);
  int port = port_of(port_text, 3389);
  std::string why;
  if (ip.empty()) {
    why = "IP 为空";
  } else if (port == 0) {
    why = "端口不是 1 到 65535 之间的整数";
  } else {
    why = tcp_connect_error(ip, port, timeout_s);
  }
  // A bad port is shown as it was typed, so "70000" appears as 70000 and not as the 0 from
  // port_of.
  std::string addr = ip + ":" + (port == 0 ? trim(port_text) : std::to_string(port));
  if (why.empty()) {
    Result r = Result::done("服务器 " + addr + " 连接正常");
    r.status = "连接正常：" + addr + " 端口开放";
    return r;
  }
  Result r = Result::error("连接失败：" + why + "\n（请确认 IP 正确、远程端口已开放）");
  r.status = "连接失败：" + addr + "（" + why + "）";
  return r;
}

ServerFtp desktop_ftp(const ServerBook& book, const ServerRecord& record, FtpTls tls) {
  return make_ftp(book, record, record.ftp_port, record.ftp_user, "ftp_pass", tls);
}

ServerFtp web_ftp(const ServerBook& book, const ServerRecord& record, FtpTls tls) {
  ServerFtp out = make_ftp(book, record, record.port, record.user, "pw", tls);
  out.dir = "/";
  return out;
}

namespace {

// What a push leaves beside a live file while it works: the upload under way,
// then the checked upload waiting to be renamed into place.
const std::string UPLOADING = ".lzk-upload";
const std::string UPLOADED = ".lzk-ready";

// A name that is nothing but the tail does not match, so cutting the tail off cannot leave an
// empty live name.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Puts right what an interrupted push left in `dir`: a live file that is
// missing gets its checked upload, else its backup, back; unfinished uploads
// go. The names whose checked upload was put in place are in `restored`.
// False when the server could not be talked to (`why` says so).
bool repair_push(FtpSession& s, const std::string& dir, const std::vector<std::string>& listed,
                 std::vector<std::string>& restored, std::string& why) {
  std::vector<std::string> names;
  for (const auto& n : listed) names.push_back(last_component(n));
  auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  for (const auto& n : names) {
    std::string path = remote_join(dir, n);
    bool ok = true;
    if (ends_with(n, UPLOADING)) {
      ok = s.remove(path);
    } else if (ends_with(n, UPLOADED)) {
      std::string live = n.substr(0, n.size() - UPLOADED.size());
      if (!has(live)) {
        ok = s.rename(path, remote_join(dir, live));
        if (ok) restored.push_back(live);
      } else {
        ok = s.remove(path);
      }
    } else if (ends_with(n, ".bak")) {
      std::string live = n.substr(0, n.size() - 4);
      // A waiting upload goes before the backup. names is not updated by the renames in this loop,
      // so a.txt.bak stays put when a.txt.lzk-ready was listed, even if that has just become
      // a.txt. drop_name leaves .bak files of other kinds alone.
      if (drop_name(live) && !has(live) && !has(live + UPLOADED)) ok = s.rename(path, remote_join(dir, live));
    }
    // A permanent refusal is let pass, so one leftover the server will not move does not block the
    // whole push.
    if (!ok && s.error().kind != FtpError::Permanent) {
      why = s.error().text;
      return false;
    }
  }
  return true;
}

}  // namespace

// Each new file is stored as a.txt.lzk-upload, measured, and renamed to a.txt.lzk-ready; then a
// live a.txt with content becomes a.txt.bak and the ready file becomes a.txt. This order lets
// repair_push tell from the names how far an interrupted run got. ok is set when each file was
// either written or already equal.
TransferResult upload_drop_files(const ServerFtp& ftp, const std::vector<std::string>& files) {
  TransferResult out;
  FtpSession s(ftp.endpoint);
  if (!s.open()) {
    out.message = "FTP 连接失败：" + s.error().text;
    return out;
  }
  std::string dir = clean_remote_dir(ftp.dir);
  s.make_dirs(dir);
  auto listed = s.list_names(dir);
  std::vector<std::string> restored;
  std::string why;
  if (!listed) {
    out.message = "上传失败：无法列出服务器目录 " + dir + "：" + s.error().text;
    return out;
  }
  if (!repair_push(s, dir, *listed, restored, why)) {
    out.message = "上传失败：整理上次中断的上传时出错：" + why;
    return out;
  }
  for (const auto& file : files) {
    std::string name = platform::path_to_utf8(platform::path_from_utf8(file).filename());
    std::string bytes;
    try {
      bytes = read_bytes(platform::path_from_utf8(file), std::uintmax_t{512} << 20);
    } catch (const std::exception& e) {
      out.not_written.push_back(name + "（无法读取本地文件：" + e.what() + "）");
      continue;
    }
    std::string remote = remote_join(dir, name);
    std::string part = remote + UPLOADING;
    std::string ready = remote + UPLOADED;
    std::string bak = remote + ".bak";
    // A failure of the connection ends the push; a refusal skips one file.
    auto failed = [&](const FtpError& e, const std::string& what) {
      if (e.kind != FtpError::Permanent) {
        out.message = "上传 " + name + " 失败：" + what + e.text;
        return true;
      }
      out.not_written.push_back(name + "（" + what + e.text + "）");
      return false;
    };
    // A server file that already holds these bytes is left alone, so a push
    // run again after an interruption keeps the backups it made.
    auto live_size = s.size_of(remote);
    if (!live_size && s.error().kind != FtpError::Permanent) {
      out.message = "上传 " + name + " 失败：" + s.error().text;
      break;
    }
    // The size is compared first, so that only a file of equal length is downloaded. If that
    // download fails, the file is uploaded as usual.
    if (live_size && *live_size == static_cast<long long>(bytes.size())) {
      auto there = s.retrieve(remote);
      if (there && *there == bytes) {
        ++out.done;
        ++out.unchanged;
        continue;
      }
    }
    if (!s.store(part, bytes)) {
      std::string what = s.error().text;
      FtpError e = s.error();
      s.remove(part);
      if (e.kind != FtpError::Permanent) {
        out.message = "上传 " + name + " 失败：" + what;
        break;
      }
      out.not_written.push_back(name + "（上传被服务器拒绝：" + what + "）");
      continue;
    }
    // Measured before the live file is touched, so an upload cut short, by a full disk for
    // instance, does not replace anything.
    auto size = s.size_of(part);
    if (!size || *size != static_cast<long long>(bytes.size())) {
      if (!size && s.error().kind != FtpError::Permanent) {
        out.message = "上传 " + name + " 失败：" + s.error().text;
        break;
      }
      s.remove(part);
      out.not_written.push_back(name + "（服务器上的文件不完整" +
                                (size ? "：" + std::to_string(*size) + " / " + std::to_string(bytes.size()) + " 字节"
                                      : std::string()) +
                                "，可能磁盘已满）");
      continue;
    }
    // The ready name tells a later repair_push that the upload passed the size check; a file still
    // under the first name is deleted there instead.
    if (!s.rename(part, ready)) {
      FtpError e = s.error();
      s.remove(part);
      if (failed(e, "上传后改名失败：")) break;
      continue;
    }
    if (live_size && *live_size > 0) {
      // Servers that refuse to rename onto an existing name need the old backup gone first.
      s.remove(bak);
      if (!s.rename(remote, bak)) {
        FtpError e = s.error();
        s.remove(ready);
        if (failed(e, "服务器原文件备份失败：")) break;
        continue;
      }
      ++out.backups;
    } else if (live_size && !s.remove(remote)) {
      FtpError e = s.error();
      s.remove(ready);
      if (failed(e, "无法替换服务器上的空文件：")) break;
      continue;
    }
    // The ready file is left on the server when this fails. The old live file has been moved or
    // removed by now, and the next push can put the upload in place through repair_push.
    if (!s.rename(ready, remote)) {
      if (failed(s.error(), "上传后改名失败：")) break;
      continue;
    }
    ++out.done;
  }
  std::string where = ftp.endpoint.host + dir;
  if (!out.message.empty()) {
    out.message += "\n已上传 " + std::to_string(out.done) + " 个文件，其余未上传（服务器上的原文件未改动）";
    if (!out.not_written.empty()) out.message += "\n以下文件未覆盖：" + join_list(out.not_written);
    return out;
  }
  out.message = "已上传覆盖 " + std::to_string(out.done) + " 个爆率文件到 " + ftp.endpoint.host + dir;
  if (out.unchanged > 0) {
    out.message += "\n（其中 " + std::to_string(out.unchanged) + " 个文件服务器上已是相同内容，未改动）";
  }
  // With done 5 and unchanged 2, three files were written: 3 backups mean that each replaced one
  // with content, 1 backup that the other two were absent or empty before.
  if (out.backups > 0 && out.backups + out.unchanged == out.done) {
    out.message += "\n（服务器原文件已备份为 .bak）";
  } else if (out.backups > 0) {
    out.message += "\n（其中 " + std::to_string(out.backups) + " 个服务器原文件已备份为 .bak，其余在服务器上原本没有或为空）";
  } else if (out.done > out.unchanged) {
    out.message += "\n（服务器上原本没有这些文件或为空，无需备份）";
  }
  if (!out.not_written.empty()) {
    out.message += "\n以下文件未覆盖：" + join_list(out.not_written);
    return out;
  }
  out.ok = true;
  return out;
}

TransferResult download_drop_files(const ServerFtp& ftp, const std::string& local_dir) {
  TransferResult out;
  // The folder is locked like a bulk save of it: no other program of ours
  // writes there meanwhile, and leftovers of an interrupted run can go.
  FolderLock lock;
  std::string why;
  if (!lock.acquire(platform::path_from_utf8(local_dir), 5000, why)) {
    out.message = "下载失败：" + why;
    return out;
  }
  remove_save_leftovers(platform::path_from_utf8(local_dir));
  FtpSession s(ftp.endpoint);
  if (!s.open()) {
    out.message = "FTP 连接失败：" + s.error().text;
    return out;
  }
  std::string dir = clean_remote_dir(ftp.dir);
  auto names = s.list_names(dir);
  if (!names) {
    out.message = "下载失败：" + s.error().text;
    return out;
  }
  // The root already ends in a slash and gets no second one. With dir /drops, the listed
  // /drops/a.txt becomes a.txt, while sub/a.txt keeps its path.
  std::string prefix = dir == "/" ? "/" : dir + "/";
  std::vector<std::string> wanted;
  for (const auto& listed : *names) {
    // Some servers list "dir/name": only that prefix is taken off; any other
    // path in a name makes it unsafe.
    std::string name = listed.rfind(prefix, 0) == 0 ? listed.substr(prefix.size()) : listed;
    if (!drop_name(name)) continue;
    if (!is_safe_component(name)) {
      out.not_written.push_back(name + "（文件名不合法：" + unsafe_component_reason(name) + "）");
      continue;
    }
    wanted.push_back(name);
  }
  // Goes by index so that a lost connection can report the rest: with five files and a failure at
  // i = 2, entries 2, 3 and 4 are listed.
  for (size_t i = 0; i < wanted.size(); ++i) {
    const std::string& name = wanted[i];
    auto bytes = s.retrieve(remote_join(dir, name));
    if (!bytes) {
      if (s.error().kind == FtpError::Permanent) {
        // A folder with a drop file's name, or a file the server will not give.
        out.not_written.push_back(name + "（服务器拒绝下载，可能不是普通文件：" + s.error().text + "）");
        continue;
      }
      out.message = "下载 " + name + " 失败：" + s.error().text;
      for (size_t j = i; j < wanted.size(); ++j) out.not_written.push_back(wanted[j] + "（连接中断，未下载）");
      break;
    }
    try {
      write_file_atomic(platform::path_from_utf8(local_dir) / platform::path_from_utf8(name), *bytes);
    } catch (const std::exception& e) {
      out.not_written.push_back(name + "（无法写入本地文件：" + e.what() + "）");
      continue;
    }
    ++out.done;
  }
  std::string head = "已下载 " + std::to_string(out.done) + " 个爆率文件到 " + local_dir;
  out.message = out.message.empty() ? head : out.message + "\n" + head;
  if (!out.not_written.empty()) {
    out.message += "\n以下 " + std::to_string(out.not_written.size()) + " 个文件未下载：" + join_list(out.not_written);
    return out;
  }
  // A lost connection has put at least one name into not_written, so it cannot get here. A folder
  // without drop files does, with done at 0.
  out.ok = true;
  return out;
}

// Folders come out in sorted order, with the files sorted inside each. A folder given twice counts
// once if spelled the same. One that cannot be opened adds nothing, because the error_code form of
// the iterator does not throw.
std::vector<std::string> drop_files_in(const std::vector<std::string>& dirs) {
  std::vector<std::string> sorted = dirs;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::string> out;
  for (const auto& d : sorted) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(platform::path_from_utf8(d), ec), end; !ec && it != end; it.increment(ec)) {
      std::string n = platform::path_to_utf8(it->path().filename());
      if (drop_name(n) && it->is_regular_file(ec)) names.push_back(platform::path_to_utf8(it->path()));
    }
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
  }
  return out;
}

// Stores straight to the target name, without the intermediate names and the .bak of
// upload_drop_files. remote_path may use either kind of slash, and folders that cannot be entered
// are created.
Result ftp_upload_one(const ServerFtp& ftp, const std::string& remote_path, const std::string& name,
                      const std::string& bytes) {
  FtpSession s(ftp.endpoint);
  if (!s.open()) return Result::error("FTP上传失败：" + s.error().text);
  std::string path = trim(remote_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string built;
  size_t i = 0;
  // Walks the path one folder at a time: a\b//c gives /a, /a/b and /a/b/c, with the empty part
  // skipped. After the last part i is size + 1, which ends the loop.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) {
      built += "/" + path.substr(i, j - i);
      if (!s.change_dir(built)) {
        s.make_dirs(built);
        if (!s.change_dir(built)) return Result::error("无法进入目录：" + built);
      }
    }
    i = j + 1;
  }
  // With no folder given the bare name is used, so the file lands in the folder the session
  // started in.
  std::string target = built.empty() ? name : remote_join(built, name);
  if (!s.store(target, bytes)) return Result::error("FTP上传失败：" + s.error().text);
  std::string shown = path.empty() ? "/" : path;
  return Result::done("已上传 " + name + " → " + shown + (path.empty() ? "/" + name : std::string()));
}

Result start_remote_desktop(const std::string& host, const std::string& port, const std::string& user,
                            const std::string& password) {
  auto bad = [](const std::string& s) {
    // A line break in the password would end the line the client reads from its input. Bytes from
    // 0x80 up pass, so UTF-8 text is accepted.
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  };
  if (host.empty() || bad(host) || bad(port) || bad(user) || bad(password)) {
    return Result::error("无法启动远程桌面：地址、账号或密码含有控制字符");
  }
  // The client is looked up on PATH; it gets no shell.
  const std::string client = platform::find_program("xfreerdp");
  if (client.empty()) {
    return Result::error("无法启动远程桌面：未找到远程桌面客户端 xfreerdp，请先安装 freerdp2-x11（sudo apt install freerdp2-x11）");
  }
  // A colon in the host is taken as an IPv6 address, which needs brackets to keep it apart from
  // the port: ::1 with 3389 becomes /v:[::1]:3389.
  std::string v = "/v:" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
  std::string u = "/u:" + user;
  // /from-stdin makes the client read the password from its input. /cert-tofu accepts the
  // certificate of a server met for the first time and compares later ones with it.
  std::vector<std::string> args = {client, v, u, "/from-stdin:force", "/cert-tofu"};
  // The password goes only through the client's input, never on the command line.
  bool taken = false;
  // why tells that the client could not be started; taken is checked separately because a client
  // that started may still not have read the password.
  const std::string why = platform::start_detached(args, password + "\n", taken);
  if (!why.empty()) return Result::error("无法启动远程桌面：" + why);
  if (!taken) return Result::error("无法启动远程桌面：客户端未接收密码");
  Result r = Result::done();
  r.status = "已发起远程桌面连接：" + host + ":" + port;
  return r;
}

}  // namespace lzk
