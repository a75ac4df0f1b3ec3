/*
 * Turns the manifest's bytes into checked fields and works out the addresses they lead to.
 * parse_manifest stops at the first field it refuses and leaves the reason in why; it uses
 * parse_version on the version text, as does compare_versions to rank two versions. resolve_url
 * joins an address to the manifest's own, and check_url judges an address by its text alone. No
 * state is kept between calls.
 */
#include "update/update_manifest.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "base/json_io.h"

namespace lzk::update {

// Each pass reads one run of digits and then needs a dot or the end, so "1.2.3" gives {1, 2, 3},
// while "1." and "1..2" fail on an empty run and "7" on the count.
std::optional<std::vector<uint32_t>> parse_version(std::string_view text) {
  std::vector<uint32_t> parts;
  size_t i = 0;
  while (true) {
    size_t start = i;
    uint64_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      n = n * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so n stays below ten million and can neither overflow nor be cut
      // by the cast below.
      if (n > 999999) return std::nullopt;
      ++i;
    }
    if (i == start) return std::nullopt;
    parts.push_back(static_cast<uint32_t>(n));
    if (i == text.size()) break;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
  if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
  return parts;
}

int compare_versions(std::string_view a, std::string_view b) {
  // Text that does not parse becomes an empty list and so ranks as all zeros; the padding makes
  // "1.2" equal to "1.2.0".
  auto va = parse_version(a).value_or(std::vector<uint32_t>{});
  auto vb = parse_version(b).value_or(std::vector<uint32_t>{});
  size_t n = std::max(va.size(), vb.size());
  va.resize(n, 0);
  vb.resize(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (va[i] != vb[i]) return va[i] < vb[i] ? -1 : 1;
  }
  return 0;
}

std::optional<Manifest> parse_manifest(std::string_view bytes, std::string& why) {
  if (!json_within_depth(bytes, 8)) {
    why = "更新清单格式不对：嵌套过深";
    return std::nullopt;
  }
  Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    why = "更新清单格式不对：不是 JSON 对象";
    return std::nullopt;
  }
  // False ends the parse. A missing optional field keeps its default, but one of the wrong type is
  // refused even when optional.
  auto text = [&](const char* key, std::string& out, bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
      if (required) why = std::string("更新清单缺少 ") + key;
      return !required;
    }
    if (!it->is_string()) {
      why = std::string("更新清单的 ") + key + " 应为文本";
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  Manifest m;
  if (!text("version", m.version, true) || !text("platform", m.platform, true) ||
      !text("archive", m.archive, true) || !text("sha256", m.sha256, true) || !text("notes", m.notes, false)) {
    return std::nullopt;
  }
  if (!parse_version(m.version)) {
    why = "更新清单的版本号「" + m.version + "」格式不对（应为 X.Y.Z）";
    return std::nullopt;
  }
  auto size = j.find("size");
  if (size == j.end() || !size->is_number_unsigned()) {
    why = "更新清单的 size（安装包字节数）缺失或不是正整数";
    return std::nullopt;
  }
  m.size = size->get<uint64_t>();
  if (m.size == 0 || m.size > MAX_ARCHIVE_BYTES) {
    why = "更新清单的安装包大小 " + std::to_string(m.size) + " 字节不在允许范围内（1 字节至 512 MiB）";
    return std::nullopt;
  }
  bool hex = m.sha256.size() == 64;
  // Folded to lower case in place, because Sha256::hex, which it is later compared with, gives
  // lower-case text.
  for (char& c : m.sha256) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) hex = false;
  }
  if (!hex) {
    why = "更新清单的 sha256 应为 64 位十六进制数";
    return std::nullopt;
  }
  if (m.archive.empty()) {
    why = "更新清单的 archive（安装包地址）为空";
    return std::nullopt;
  }
  // Unsigned, so UTF-8 bytes from 0x80 up do not turn negative and fall under the 0x21 test.
  for (unsigned char c : m.archive) {
    if (c < 0x21 || c == 0x7F) {
      why = "更新清单的 archive（安装包地址）含有空白或控制字符";
      return std::nullopt;
    }
  }
  return m;
}

std::string check_url(const std::string& url) {
  auto scheme_end = url.find("://");
  std::string scheme = scheme_end == std::string::npos ? "" : url.substr(0, scheme_end);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return "地址「" + url + "」不是 http:// 或 https:// 地址";
  if (url.size() == scheme_end + 3) return "地址「" + url + "」缺少主机名";
  for (unsigned char c : url) {
    if (c < 0x21 || c == 0x7F) return "地址「" + url + "」含有空白或控制字符";
  }
  return "";
}

std::string resolve_url(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  auto scheme_end = base.find("://");
  size_t host_end = scheme_end == std::string::npos ? std::string::npos : base.find('/', scheme_end + 3);
  std::string origin = host_end == std::string::npos ? base : base.substr(0, host_end);
  if (!ref.empty() && ref[0] == '/') return origin + ref;
  std::string path = host_end == std::string::npos ? "/" : base.substr(host_end);
  // Query and fragment of the manifest's address are not part of its folder.
  path = path.substr(0, path.find_first_of("?#"));
  // With the base path "/a/m.json?v=1" and ref "k.tgz", the query goes first, then the name after
  // the last slash, which leaves "/a/k.tgz".
  return origin + path.substr(0, path.rfind('/') + 1) + ref;
}

}  // namespace lzk::update
