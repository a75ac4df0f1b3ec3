/*
 * Runs one blocking libcurl transfer and hands the body to the caller's sink piece by piece, never
 * holding it whole. A Transfer on the stack links the request to its two callbacks, which enforce
 * the size limit and note why they stopped. After the transfer those notes are read before
 * libcurl's own code, because an abort from a callback reaches it only as a general error.
 * Failures are returned in Fetch, with a message for the user.
 */
#include "update/http_get.h"

#include <curl/curl.h>

#include "base/curl_api.h"
#include "update/update_manifest.h"

namespace lzk::update {
namespace {

const CurlApi& C() { return curl_api(); }

// Borrows the caller's sink and progress function, so it must not outlive the http_get() call. The
// two flags keep the reason for an abort.
struct Transfer {
  const Sink* sink;
  const Progress* progress;
  uint64_t limit;
  uint64_t received = 0;
  bool too_large = false;
  bool stopped = false;
};

size_t on_data(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  // Tested before delivery, so the sink never gets a byte past the limit: with limit 10 and 8
  // received, a piece of 3 is dropped whole. Returning less than the piece's length makes libcurl
  // abort.
  if (t->received + len > t->limit) {
    t->too_large = true;
    return 0;
  }
  t->received += len;
  if (!(*t->sink)(data, len)) {
    t->stopped = true;
    return 0;
  }
  return len;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // The announced total is 0 while unknown, so only a known one can end the transfer early. A
  // non-zero return aborts it.
  if (total > 0 && static_cast<uint64_t>(total) > t->limit) {
    t->too_large = true;
    return 1;
  }
  // Progress is optional, and calling an empty std::function would throw.
  if (*t->progress) (*t->progress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total > 0 ? total : 0));
  return 0;
}

std::string describe(CURLcode rc, long status) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析主机名";
    case CURLE_COULDNT_CONNECT:
      return "无法连接服务器";
    case CURLE_OPERATION_TIMEDOUT:
      return "连接超时";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "服务器证书校验失败";
    case CURLE_SSL_CONNECT_ERROR:
      return "加密连接（TLS）建立失败";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "只允许 http 和 https（包括跳转）";
    case CURLE_TOO_MANY_REDIRECTS:
      return "跳转次数过多";
    case CURLE_HTTP_RETURNED_ERROR:
      return "服务器返回 " + std::to_string(status);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return "连接中断";
    default:
      break;
  }
  return std::string("网络错误（") + std::to_string(static_cast<int>(rc)) + "）";
}

}  // namespace

Fetch http_get(const std::string& url, uint64_t limit, const Sink& sink, const Progress& progress) {
  Fetch f;
  if (std::string bad = check_url(url); !bad.empty()) {
    f.error = bad;
    return f;
  }
  if (!C().ok) {
    f.error = "无法加载网络组件 libcurl（请安装 libcurl4）";
    return f;
  }
  CURL* c = C().easy_init();
  if (!c) {
    f.error = "网络组件初始化失败";
    return f;
  }
  Transfer t{&sink, &progress, limit};
  auto set = C().easy_setopt;
  // These options are mandatory: without them a redirect could lead to another protocol. A libcurl
  // that does not know them refuses, and nothing is downloaded.
  bool ok = set(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            set(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            set(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  if (!ok) {
    C().easy_cleanup(c);
    f.error = "网络组件版本过旧，无法限制下载协议（需要 libcurl 7.85 或更新）";
    return f;
  }
  set(c, CURLOPT_FOLLOWLOCATION, 1L);
  set(c, CURLOPT_MAXREDIRS, 5L);
  set(c, CURLOPT_FAILONERROR, 1L);
  set(c, CURLOPT_NOSIGNAL, 1L);
  set(c, CURLOPT_CONNECTTIMEOUT, 15L);
  // A transfer slower than 1 byte/s for 60 s has stalled.
  set(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(c, CURLOPT_LOW_SPEED_TIME, 60L);
  set(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  set(c, CURLOPT_WRITEFUNCTION, &on_data);
  set(c, CURLOPT_WRITEDATA, &t);
  set(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(c, CURLOPT_XFERINFODATA, &t);
  set(c, CURLOPT_NOPROGRESS, 0L);
  set(c, CURLOPT_USERAGENT, "LanzhouKit-updater");
  CURLcode rc = C().easy_perform(c);
  long status = 0;
  // The status belongs to the handle, so it is read before cleanup.
  C().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  C().easy_cleanup(c);
  f.bytes = t.received;
  // The limit can be hit in either callback or inside libcurl through CURLOPT_MAXFILESIZE_LARGE;
  // all three give the same message.
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    f.error = "下载 " + url + " 失败：内容超过允许的 " + std::to_string(limit) + " 字节";
    return f;
  }
  if (t.stopped) {
    f.error = "下载 " + url + " 失败：无法保存收到的数据";
    return f;
  }
  if (rc != CURLE_OK) {
    f.error = "下载 " + url + " 失败：" + describe(rc, status);
    return f;
  }
  f.ok = true;
  return f;
}

Fetch http_get_text(const std::string& url, uint64_t limit, std::string& body) {
  // Old content is dropped even if the request fails at once. After a failed transfer the string
  // may hold the part that arrived, so check ok first.
  body.clear();
  return http_get(url, limit, [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  });
}

}  // namespace lzk::update
