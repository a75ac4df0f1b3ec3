/*
 * Runs FTP operations for one endpoint over a single libcurl handle, which keeps the connection
 * and login between calls. A public operation clears the handle's options, sets its own, and goes
 * through perform, which checks the endpoint, applies address, login, timeouts and TLS mode, and
 * runs the transfer. Commands without file data travel as libcurl quote commands through
 * run_commands; downloads, uploads and listings set up callbacks instead. Failures are left in
 * err_, sorted by fail_from into permanent refusals and other failures, and opened_ remembers that
 * a login has succeeded.
 */
#include "servers/ftp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <type_traits>

#include "base/curl_api.h"
#include "base/platform.h"

namespace lzk {
namespace {

// A retrieved file is held in memory; nothing the program moves comes near this.
constexpr size_t MAX_RETRIEVE = size_t{512} << 20;

const CurlApi& C() { return curl_api(); }

// Commands and paths are sent as lines, so a CR or LF inside one would end it early and begin
// another command. Bytes of 0x80 and above pass, which lets UTF-8 names through.
bool has_control(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Percent-encodes every byte except unreserved characters and "/".
std::string encode_path(const std::string& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : p) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// libcurl write callback that gathers the data in a string. Returning a count other than len makes
// libcurl stop with CURLE_WRITE_ERROR, which is how a file over MAX_RETRIEVE (512 MiB) is given
// up.
size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  size_t len = size * n;
  if (out->size() + len > MAX_RETRIEVE) return 0;
  out->append(data, len);
  return len;
}

// Read position within the bytes of an upload. It borrows the string, which must stay alive and
// unchanged until the transfer ends.
struct Source {
  const std::string* bytes;
  size_t pos = 0;
};

// Hands libcurl the next piece, at most size * n bytes. Once pos reaches the end, len is 0, which
// libcurl takes as the end of the upload.
size_t feed(char* buf, size_t size, size_t n, void* user) {
  auto* src = static_cast<Source*>(user);
  size_t len = std::min(size * n, src->bytes->size() - src->pos);
  std::memcpy(buf, src->bytes->data() + src->pos, len);
  src->pos += len;
  return len;
}

// Without a write callback libcurl prints received data to standard output, so this one swallows
// it and reports it as consumed.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// Keeps the server's reply lines (FTP hands them to the header callback).
size_t keep_reply(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // The size is tested before appending, so the buffer may end a little above 65536. Later lines
  // are dropped but still reported as taken, because a short count would abort the transfer.
  if (out->size() < 65536) out->append(data, size * n);
  return size * n;
}

// Stops a transfer once the caller gives up.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(user);
  // A nonzero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK. A null flag means the
  // caller offered no way to cancel.
  return flag && flag->load() ? 1 : 0;
}

// Codes with a text of their own win over the server's reply number. The number appears just for
// the remaining codes, and only from 400 up, where FTP replies mean refusal.
std::string describe(CURLcode rc, int reply) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析主机名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_OPERATION_TIMEDOUT:
      return "连接超时";
    case CURLE_LOGIN_DENIED:
      return "登录被拒绝（账号或密码错误）";
    case CURLE_USE_SSL_FAILED:
      return "服务器不支持加密连接（TLS）";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "服务器证书校验失败";
    case CURLE_SSL_CONNECT_ERROR:
      return "加密连接（TLS）建立失败";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return "连接中断";
    case CURLE_WRITE_ERROR:
      return "文件过大或无法接收";
    case CURLE_ABORTED_BY_CALLBACK:
      return "已取消";
    default:
      break;
  }
  if (reply >= 400) return "服务器拒绝（" + std::to_string(reply) + "）";
  return "FTP 错误";
}

}  // namespace

std::optional<FtpTls> parse_ftp_tls(const std::string& text) {
  if (text.empty() || text == "off") return FtpTls::Off;
  if (text == "try") return FtpTls::Try;
  if (text == "require") return FtpTls::Require;
  return std::nullopt;
}

// Gives one leading slash and no empty or trailing parts: "a//b/" yields the pieces a, empty, b,
// empty and becomes "/a/b". An empty string or "///" becomes "/". Parts such as ".." are kept as
// they are.
std::string clean_remote_dir(const std::string& dir) {
  std::string out;
  size_t i = 0;
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    if (j > i) out += "/" + dir.substr(i, j - i);
    i = j + 1;
  }
  return out.empty() ? "/" : out;
}

// Trailing slashes go first so that exactly one separates the parts: "/a/" and "x" give "/a/x".
// Both "/" and an empty dir give "/x".
std::string remote_join(const std::string& dir, const std::string& name) {
  std::string d = dir;
  while (!d.empty() && d.back() == '/') d.pop_back();
  return d + "/" + name;
}

FtpSession::FtpSession(FtpEndpoint ep) : ep_(std::move(ep)) {
  // A missing library or a failed init is not reported here; perform turns the null handle into an
  // error on the first operation.
  if (C().ok) curl_ = C().easy_init();
}

FtpSession::~FtpSession() {
  if (curl_) C().easy_cleanup(static_cast<CURL*>(curl_));
}

void FtpSession::fail_from(int code, double waited_s) {
  auto rc = static_cast<CURLcode>(code);
  long reply = 0;
  C().easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_RESPONSE_CODE, &reply);
  err_.reply = static_cast<int>(reply);
  // A 5xx reply to a file operation on an open session is the server's final word, such as 550 for
  // a missing file, and becomes Permanent. Timeouts, lost connections, refused logins and 4xx
  // replies become Failure. Since opened_ is read here, perform has to set it beforehand.
  bool refused_after_login = opened_ && reply >= 500 && reply < 600 &&
                             (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE ||
                              rc == CURLE_UPLOAD_FAILED || rc == CURLE_QUOTE_ERROR ||
                              rc == CURLE_REMOTE_ACCESS_DENIED);
  err_.kind = refused_after_login ? FtpError::Permanent : FtpError::Failure;
  err_.text = describe(rc, err_.reply);
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    // Which wait ran out (the connection, a reply, a stalled transfer, the
    // caller's whole allowance) shows in how long it took.
    long shown = std::max(1L, std::lround(waited_s));
    err_.text = "服务器 " + std::to_string(shown) + " 秒内没有应答（超时）";
  }
}

bool FtpSession::perform(const std::string& url_path) {
  err_ = {};
  auto* c = static_cast<CURL*>(curl_);
  if (!c) {
    err_ = {FtpError::Failure, 0, C().ok ? "网络组件初始化失败" : "无法加载网络组件 libcurl（请安装 libcurl4）"};
    return false;
  }
  // These characters would change how libcurl splits the URL into login, host and path, so the
  // host is refused before the URL is built.
  if (ep_.host.empty() || has_control(ep_.host) || ep_.host.find_first_of("/@ ?#") != std::string::npos) {
    err_ = {FtpError::Failure, 0, "服务器地址不合法"};
    return false;
  }
  if (ep_.port < 1 || ep_.port > 65535) {
    err_ = {FtpError::Failure, 0, "端口不合法"};
    return false;
  }
  const auto started = std::chrono::steady_clock::now();
  long left_ms = 0;  // 0: no limit on the whole call
  if (ep_.deadline != std::chrono::steady_clock::time_point{}) {
    left_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(ep_.deadline - started).count());
    // A few milliseconds are no time for a round trip: the allowance counts
    // as spent. (libcurl may end a wait cut by the allowance a millisecond
    // before it runs out; the next call must not then start another wait.)
    constexpr long kLeastUsefulMs = 100;
    if (left_ms < kLeastUsefulMs) {
      err_ = {FtpError::Failure, 0, "等待服务器的时间已用完（超时）"};
      return false;
    }
  }
  if (ep_.cancel && ep_.cancel->load()) {
    err_ = {FtpError::Failure, 0, "已取消"};
    return false;
  }
  std::string host = ep_.host;
  // An IPv6 address needs brackets, or its colons would be confused with the one before the port:
  // "::1" becomes "[::1]".
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = "ftp://" + host + ":" + std::to_string(ep_.port) + "/" + url_path;
  C().easy_setopt(c, CURLOPT_URL, url.c_str());
  C().easy_setopt(c, CURLOPT_USERNAME, ep_.user.c_str());
  C().easy_setopt(c, CURLOPT_PASSWORD, ep_.pass.c_str());
  C().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl counts the greeting and the login as part of connecting: a
  // server that accepts the connection and then says nothing, or never
  // answers the login, is given up after connect_s. Each later reply is
  // waited for timeout_s, a transfer that moves nothing for stall_s.
  long connect_ms = std::max(1, ep_.connect_s) * 1000L;
  // The connection gets the smaller of its own limit and what is left of the allowance: with
  // connect_s 10 and 4000 ms left, 4000 ms. The floor of one second matters because libcurl reads
  // 0 as its long default, not as no wait.
  C().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, left_ms > 0 ? std::min(connect_ms, left_ms) : connect_ms);
  C().easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max(1, ep_.timeout_s)));
  C().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  C().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, ep_.stall_s)));
  C().easy_setopt(c, CURLOPT_TIMEOUT_MS, left_ms);
  C().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  C().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_cancel);
  C().easy_setopt(c, CURLOPT_XFERINFODATA, static_cast<const void*>(ep_.cancel.get()));
  C().easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
  C().easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  C().easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  C().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  // Require fails the operation when the server offers no TLS, while Try carries on unencrypted in
  // that case. Off does not ask for TLS.
  long ssl = ep_.tls == FtpTls::Require ? CURLUSESSL_ALL : ep_.tls == FtpTls::Try ? CURLUSESSL_TRY : CURLUSESSL_NONE;
  C().easy_setopt(c, CURLOPT_USE_SSL, ssl);
  if (!ep_.ca_file.empty()) C().easy_setopt(c, CURLOPT_CAINFO, ep_.ca_file.c_str());
  CURLcode rc = C().easy_perform(c);
  if (rc == CURLE_OK) {
    opened_ = true;
    return true;
  }
  // A refused login is not "after login"; anything the server answered with
  // a reply once logged in is.
  if (rc != CURLE_LOGIN_DENIED && rc != CURLE_COULDNT_CONNECT && rc != CURLE_COULDNT_RESOLVE_HOST &&
      rc != CURLE_OPERATION_TIMEDOUT && rc != CURLE_USE_SSL_FAILED && rc != CURLE_SSL_CONNECT_ERROR &&
      rc != CURLE_PEER_FAILED_VERIFICATION && rc != CURLE_WEIRD_SERVER_REPLY && rc != CURLE_GOT_NOTHING) {
    long reply = 0;
    C().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    // The server answered after the greeting and the login: the session is open.
    if (reply >= 500 && (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE ||
                         rc == CURLE_UPLOAD_FAILED || rc == CURLE_QUOTE_ERROR || rc == CURLE_REMOTE_ACCESS_DENIED)) {
      // This has to come before fail_from: a 550 on the very first operation proves that the login
      // worked and must count as Permanent, though no operation has succeeded yet.
      opened_ = true;
    }
  }
  fail_from(rc, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  return false;
}

namespace {

// Owns a libcurl string list. libcurl copies the strings on append but keeps just a pointer to the
// list set as an option, so the SList must outlive the perform call that uses it.
struct SList {
  curl_slist* list = nullptr;
  ~SList() { C().slist_free_all(list); }
  void add(const std::string& s) { list = C().slist_append(list, s.c_str()); }
};

// Clears the options of the previous operation, so that an upload or a no-body setting does not
// leak into the next one, while libcurl keeps the open connection. It also drops pointers to
// buffers that were local to the previous call.
void reset_handle(CURL* c) {
  C().easy_reset(c);
  C().easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
}

// URL path for a remote path: absolute paths keep their root.
std::string url_for(const std::string& path) {
  // libcurl takes a URL path as relative to the login directory, so the root slash must be sent
  // encoded: "/a b" becomes "%2Fa%20b". A path without a leading slash stays relative to that
  // directory.
  if (!path.empty() && path.front() == '/') return "%2F" + encode_path(path.substr(1));
  return encode_path(path);
}

}  // namespace

// Runs the commands in order after login, without a transfer. Those marked optional get libcurl's
// "*" prefix, which lets the sequence go on after a refusal, so true then does not mean they
// worked. Otherwise the first refusal ends the sequence. Control characters are looked for in the
// whole list before anything is sent.
bool FtpSession::run_commands(const std::vector<std::string>& commands, bool optional_commands,
                               std::string* last_reply) {
  auto* c = static_cast<CURL*>(curl_);
  if (!c) return perform("");
  for (const auto& cmd : commands) {
    if (has_control(cmd)) {
      err_ = {FtpError::Failure, 0, "路径含有控制字符"};
      return false;
    }
  }
  reset_handle(c);
  SList quote;
  quote.add("*OPTS UTF8 ON");
  for (const auto& cmd : commands) quote.add(optional_commands ? "*" + cmd : cmd);
  C().easy_setopt(c, CURLOPT_QUOTE, quote.list);
  C().easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (last_reply) {
    C().easy_setopt(c, CURLOPT_HEADERFUNCTION, keep_reply);
    C().easy_setopt(c, CURLOPT_HEADERDATA, last_reply);
  }
  bool ok = perform("");
  // Detaches the list before SList frees it at the end of the method, so the handle is not left
  // pointing at freed memory.
  C().easy_setopt(c, CURLOPT_QUOTE, nullptr);
  C().easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
  return ok;
}

std::optional<std::string> FtpSession::status_213(const std::string& command) {
  std::string replies;
  // Servers refuse SIZE in ASCII mode, which a listing leaves behind.
  if (!run_commands({"TYPE I", command}, false, &replies)) return std::nullopt;
  // The last "213 " line is the answer to the command (the greeting and the
  // login come first).
  size_t at = replies.rfind("213 ");
  while (at != std::string::npos && at > 0 && replies[at - 1] != '\n') at = replies.rfind("213 ", at - 1);
  if (at == std::string::npos) {
    err_ = {FtpError::Failure, 0, "服务器的回答无法识别"};
    return std::nullopt;
  }
  size_t end = replies.find_first_of("\r\n", at);
  // Skips the four characters "213 " and stops before the line end: "213 2048\r\n" gives "2048".
  return replies.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

bool FtpSession::make_dir(const std::string& dir) { return run_commands({"MKD " + dir}, false); }

bool FtpSession::remove_dir(const std::string& dir) { return run_commands({"RMD " + dir}, false); }

std::optional<long long> FtpSession::size_of(const std::string& path) {
  auto text = status_213("SIZE " + path);
  if (!text) return std::nullopt;
  long long n = 0;
  size_t i = 0;
  // The bound on n ends the loop before a further multiplication by 10 could overflow long long.
  // Text after the digits is ignored.
  for (; i < text->size() && (*text)[i] >= '0' && (*text)[i] <= '9' && n < (1LL << 55); ++i) n = n * 10 + ((*text)[i] - '0');
  if (i == 0) {
    err_ = {FtpError::Failure, 0, "服务器的回答无法识别"};
    return std::nullopt;
  }
  return n;
}

std::optional<long long> FtpSession::modified_at(const std::string& path) {
  auto text = status_213("MDTM " + path);
  if (!text) return std::nullopt;
  // YYYYMMDDHHMMSS, perhaps with a fraction after it.
  std::tm tm{};
  // The length is checked too, because %2d also accepts a single digit and sscanf alone would let
  // a shorter number through.
  if (text->size() < 14 || std::sscanf(text->c_str(), "%4d%2d%2d%2d%2d%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                       &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6) {
    err_ = {FtpError::Failure, 0, "服务器的回答无法识别"};
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so 2024 becomes 124 and March becomes 2.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<long long>(platform::utc_seconds(tm));
}

// Connects and logs in by running an empty command list. Once opened_ is set this returns at once,
// without asking whether the connection still stands.
bool FtpSession::open() {
  if (opened_) return true;
  return run_commands({}, true);
}

// Creates the parents first: "/a/b" sends MKD /a, then MKD /a/b. The commands are optional because
// a server refuses MKD for a directory that exists. True therefore means that the session worked,
// not that the directories are there; "/" sends no MKD.
bool FtpSession::make_dirs(const std::string& dir) {
  std::vector<std::string> mkd;
  std::string level;
  std::string clean = clean_remote_dir(dir);
  if (clean != "/") {
    size_t i = 1;
    while (i <= clean.size()) {
      size_t j = clean.find('/', i);
      if (j == std::string::npos) j = clean.size();
      level += "/" + clean.substr(i, j - i);
      mkd.push_back("MKD " + level);
      i = j + 1;
    }
  }
  return run_commands(mkd, true);
}

std::optional<std::string> FtpSession::retrieve(const std::string& path) {
  if (has_control(path)) {
    err_ = {FtpError::Failure, 0, "路径含有控制字符"};
    return std::nullopt;
  }
  auto* c = static_cast<CURL*>(curl_);
  if (!c) return perform("") ? std::optional<std::string>() : std::nullopt;
  reset_handle(c);
  std::string out;
  SList quote;
  quote.add("*OPTS UTF8 ON");
  C().easy_setopt(c, CURLOPT_QUOTE, quote.list);
  C().easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  C().easy_setopt(c, CURLOPT_WRITEDATA, &out);
  bool ok = perform(url_for(path));
  C().easy_setopt(c, CURLOPT_QUOTE, nullptr);
  if (!ok) return std::nullopt;
  // An empty remote file gives an empty string, which differs from the nullopt of a failure.
  return out;
}

bool FtpSession::store(const std::string& path, const std::string& bytes) {
  if (has_control(path)) {
    err_ = {FtpError::Failure, 0, "路径含有控制字符"};
    return false;
  }
  auto* c = static_cast<CURL*>(curl_);
  if (!c) return perform("");
  reset_handle(c);
  Source src{&bytes};
  SList quote;
  quote.add("*OPTS UTF8 ON");
  C().easy_setopt(c, CURLOPT_QUOTE, quote.list);
  C().easy_setopt(c, CURLOPT_UPLOAD, 1L);
  C().easy_setopt(c, CURLOPT_READFUNCTION, feed);
  C().easy_setopt(c, CURLOPT_READDATA, &src);
  C().easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  bool ok = perform(url_for(path));
  C().easy_setopt(c, CURLOPT_QUOTE, nullptr);
  return ok;
}

bool FtpSession::rename(const std::string& from, const std::string& to) {
  // RNTO must directly follow an accepted RNFR. The commands are not optional, so a refused RNFR
  // ends the sequence before RNTO is sent.
  return run_commands({"RNFR " + from, "RNTO " + to}, false);
}

bool FtpSession::remove(const std::string& path) { return run_commands({"DELE " + path}, false); }

bool FtpSession::change_dir(const std::string& dir) { return run_commands({"CWD " + dir}, false); }

std::optional<std::vector<std::string>> FtpSession::list_names(const std::string& dir) {
  if (has_control(dir)) {
    err_ = {FtpError::Failure, 0, "路径含有控制字符"};
    return std::nullopt;
  }
  auto* c = static_cast<CURL*>(curl_);
  if (!c) return perform("") ? std::optional<std::vector<std::string>>() : std::nullopt;
  reset_handle(c);
  std::string out;
  SList quote;
  quote.add("*OPTS UTF8 ON");
  C().easy_setopt(c, CURLOPT_QUOTE, quote.list);
  C().easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
  C().easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  C().easy_setopt(c, CURLOPT_WRITEDATA, &out);
  std::string d = clean_remote_dir(dir);
  // The trailing slash tells libcurl that the path is a directory to list, not a file to fetch.
  // The directory has been cleaned, so "sub" is listed as "/sub", from the root.
  bool ok = perform(d == "/" ? std::string("%2F") : url_for(d) + "/");
  C().easy_setopt(c, CURLOPT_QUOTE, nullptr);
  if (!ok) return std::nullopt;
  std::vector<std::string> names;
  size_t i = 0;
  while (i < out.size()) {
    size_t j = out.find('\n', i);
    if (j == std::string::npos) j = out.size();
    std::string line = out.substr(i, j - i);
    // Lines may end in CRLF or LF: "a.txt\r\nb\n" gives a.txt and b, and blank lines are left out.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
    i = j + 1;
  }
  return names;
}

}  // namespace lzk
