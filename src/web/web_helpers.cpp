/*
 * Turns fields of a request into checked values, and results into replies, for the route handlers.
 * Some readers throw BadField on a wrong type, while the numeric and base64 readers return an
 * empty optional and leave the decision to the caller. File names pass through reduce_name inside
 * safe_name before a handler joins them to a folder.
 */
#include "web/web_helpers.h"

#include <sodium.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/tree_path.h"
#include "base/unicode_text.h"

namespace fs = std::filesystem;

namespace lzk {

// Invalid UTF-8 is replaced with U+FFFD; the library's default would throw, and one bad byte in a
// file's text would cost the whole reply.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

WebReply json_reply(const Json& j, int status) {
  WebReply r;
  r.status = status;
  r.body = dump(j);
  return r;
}

WebReply text_reply(int status, std::string body) {
  WebReply r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(body);
  return r;
}

Json refusal(const std::string& msg) {
  Json j = Json::object();
  j["ok"] = false;
  j["msg"] = msg;
  return j;
}

Json ok_obj() {
  Json j = Json::object();
  j["ok"] = true;
  return j;
}

std::string text_of(const Json& req, const char* key, const std::string& def) {
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return def;
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    return s.empty() ? def : s;
  }
  // An empty array or object counts as missing; one with content throws.
  if (it->is_array() || it->is_object()) {
    if (it->empty()) return def;
    throw BadField{key};
  }
  return dump(*it);
}

// Stricter than text_of: the number 5 throws here instead of becoming "5", and so does an empty
// array.
std::string name_text(const Json& req, const char* key, const std::string& def) {
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return def;
  if (!it->is_string()) throw BadField{key};
  const auto& s = it->get_ref<const std::string&>();
  return s.empty() ? def : s;
}

std::string value_text(const Json& v, const char* field) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_array() || v.is_object()) throw BadField{field};
  return dump(v);
}

std::optional<double> to_double(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) {
    std::string s(trim(v.get<std::string>()));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The whole trimmed text must be used up, so "1.5x" gives none rather than 1.5.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

std::optional<long long> whole_number(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 3.0 gives 3 and 3.5 gives none; the bound keeps the cast in range and also turns away
    // infinity, while NaN fails the first test.
    if (std::floor(d) == d && std::abs(d) < 1e15) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    std::string s(trim(v.get<std::string>()));
    // from_chars accepts a minus sign but no plus, so "+5" is cut to "5".
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long long n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return n;
  }
  return std::nullopt;
}

std::optional<std::string> decode_b64(const std::string& text) {
  // Four characters carry three bytes; the extra 3 cover the division rounding down, so 10
  // characters get 9 bytes of room.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops at a foreign character, so
  // the end must also be compared with the text's end.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// symlink_status does not follow links, so a link to a regular file gives false, as does a missing
// path.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

// Folder parts are dropped first, so "a/b.txt" passes as "b.txt", while ".b" is refused for its
// leading dot.
std::string safe_name(std::string_view raw) {
  std::string name = reduce_name(raw);
  if (!is_safe_component(name) || name.front() == '.') throw BadName{name};
  return name;
}

std::string reduce_name(std::string_view name) {
  // A name ending in a separator reduces to an empty string.
  size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string content_disposition(std::string_view name) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  // Works byte by byte: "a b.txt" gives "a_b.txt" and "a%20b.txt". Quotes and line breaks are
  // never plain, so they cannot end the header value early. The unsigned type keeps `c >> 4`
  // within 0 to 15 for bytes above 127.
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    ascii.push_back(plain ? static_cast<char>(c) : '_');
    if (plain) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace lzk
