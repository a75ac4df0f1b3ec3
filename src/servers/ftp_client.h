// A small FTP client over libcurl: one control connection per session,
// passive data connections, binary transfers, UTF-8 path names.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lzk {

enum class FtpTls { Off, Try, Require };

// "off"/"" → Off, "try" → Try, "require" → Require; no value for anything else.
std::optional<FtpTls> parse_ftp_tls(const std::string& text);

struct FtpEndpoint {
  std::string host;
  int port = 21;
  std::string user;
  std::string pass;
  FtpTls tls = FtpTls::Off;
  std::string ca_file;  // a CA bundle to trust besides the system's ("" for none)
  int timeout_s = 10;   // the wait for each server reply
  int connect_s = 5;    // the wait for the connection
  int stall_s = 30;     // a transfer that moves no data this long is given up
  // The end of everything a caller does over this endpoint (all sessions and
  // commands together); none when default. Past it every call fails at once.
  std::chrono::steady_clock::time_point deadline{};
  // Set from another thread to give up at once (within about a second).
  std::shared_ptr<const std::atomic<bool>> cancel{};
};

struct FtpError {
  // Permanent: the server answered a transfer with a 5xx reply after a
  // successful login (no such file, no permission). Everything else —
  // refused login, lost connection, time-out — is Failure.
  enum Kind { None, Permanent, Failure } kind = None;
  int reply = 0;      // the last FTP reply code (0 when none)
  std::string text;   // Chinese, for messages
};

class FtpSession {
 public:
  explicit FtpSession(FtpEndpoint ep);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Connects and logs in (the first call does; later calls reuse the connection).
  bool open();
  // Sends MKD for every level of `dir` from the root ("/a", "/a/b", …);
  // refusals are ignored. False only when the connection itself fails.
  bool make_dirs(const std::string& dir);
  std::optional<std::string> retrieve(const std::string& path);
  bool store(const std::string& path, const std::string& bytes);
  bool rename(const std::string& from, const std::string& to);
  bool remove(const std::string& path);
  // MKD of one folder; false (Permanent) when the server refuses, for
  // instance because it exists already.
  bool make_dir(const std::string& dir);
  // RMD of an empty folder.
  bool remove_dir(const std::string& dir);
  // The size of a file (SIZE) in bytes; no value when the server refuses.
  std::optional<long long> size_of(const std::string& path);
  // The modification time of a file by the server's clock (MDTM), seconds
  // since 1970 UTC; no value when the server refuses.
  std::optional<long long> modified_at(const std::string& path);
  // Changes into `dir` for the next commands (CWD); false when refused.
  bool change_dir(const std::string& dir);
  // The names of a folder (NLST), as the server gives them.
  std::optional<std::vector<std::string>> list_names(const std::string& dir);

  const FtpError& error() const { return err_; }

 private:
  bool run_commands(const std::vector<std::string>& commands, bool optional_commands,
                    std::string* last_reply = nullptr);
  // The text after "213 " of the reply to `command`.
  std::optional<std::string> status_213(const std::string& command);
  bool perform(const std::string& url_path);
  void fail_from(int code, double waited_s);

  FtpEndpoint ep_;
  void* curl_ = nullptr;
  FtpError err_;
  bool opened_ = false;
};

// "/a/b/c" from "a//b/c/": the non-empty parts joined under "/" ("/" for none).
std::string clean_remote_dir(const std::string& dir);
// dir + "/" + name without a doubled "/".
std::string remote_join(const std::string& dir, const std::string& name);

}  // namespace lzk
