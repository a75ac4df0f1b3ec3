// What the server manager does to a game server: probe its remote-desktop
// port, open a remote-desktop session, upload and download drop files over
// FTP.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "servers/ftp_client.h"
#include "servers/server_record.h"

namespace lzk {

class ServerBook;

// A TCP connect to host:port within `timeout_s`, closed at once. The message
// is the status text ("连接正常：…" / "连接失败：…"); `status` holds the
// failure's own text.
Result probe_server(const std::string& host, const std::string& port_text, int timeout_s = 5);

// The reason a TCP connect to host:port fails within `timeout_s`; "" when it succeeds.
std::string tcp_connect_error(const std::string& host, int port, int timeout_s = 5);

// The FTP side of a record made by the desktop window (ftp_port, ftp_user,
// ftp_pass, ftp_dir) or by the web edition (port, user, pw). `locked` when a
// stored password cannot be read on this machine.
struct ServerFtp {
  FtpEndpoint endpoint;
  std::string dir;  // "/" when empty
  bool locked = false;
};
ServerFtp desktop_ftp(const ServerBook& book, const ServerRecord& record, FtpTls tls);
ServerFtp web_ftp(const ServerBook& book, const ServerRecord& record, FtpTls tls);

struct TransferResult {
  bool ok = false;
  std::string message;
  int done = 0;                           // files uploaded / downloaded
  int backups = 0;                        // remote .bak copies made
  int unchanged = 0;                      // of `done`: the server already held these bytes
  std::vector<std::string> not_written;   // names left alone, with why
};

// Every file into `remote_dir`: uploaded as NAME.lzk-upload, its size checked
// on the server, then the live file of at least one byte renamed to NAME.bak
// and the upload renamed into place; a file whose backup fails is not
// replaced. A file the server already holds byte for byte is left alone.
// First puts right what an interrupted push left in the folder.
TransferResult upload_drop_files(const ServerFtp& ftp, const std::vector<std::string>& files);
// Every .txt/.db/.ini name of the remote folder into `local_dir` (replacing
// files of that name). Names that cannot be one local file name are skipped.
TransferResult download_drop_files(const ServerFtp& ftp, const std::string& local_dir);
// The files of the given folders ending in .txt, .db or .ini (any case), the
// folders in name order and each folder's files in name order.
std::vector<std::string> drop_files_in(const std::vector<std::string>& dirs);

// The web edition's single upload: into `remote_path` (changed into level by
// level, made where missing) under `name`.
Result ftp_upload_one(const ServerFtp& ftp, const std::string& remote_path, const std::string& name,
                      const std::string& bytes);

// Starts a remote-desktop client for host:port as `user`, handing it the
// password on its standard input only; does not wait for it. Linux: xfreerdp.
Result start_remote_desktop(const std::string& host, const std::string& port, const std::string& user,
                            const std::string& password);

}  // namespace lzk
