// What every route file of the web edition shares: the reply shapes, reading
// fields of a request's JSON object, and the two failures a handler may throw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "web/web_api.h"

namespace lzk {

// A failure a handler reports as the 500 reply; its text holds no paths.
struct WebFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A name from a request that may not be joined to a folder.
struct BadName {
  std::string name;
};

// A field taken as text that holds an array or object: refused with
// "参数格式错误：<field>", never turned back into JSON text.
struct BadField {
  std::string name;
};

std::string dump(const Json& j);
WebReply json_reply(const Json& j, int status = 200);
// A plain-text reply ("forbidden", "not found", …).
WebReply text_reply(int status, std::string body);
// {"ok": false, "msg": msg}
Json refusal(const std::string& msg);
// {"ok": true}
Json ok_obj();

// A request field as text: missing, null or empty gives the default; a
// number or boolean is its text; an array or object throws BadField.
std::string text_of(const Json& req, const char* key, const std::string& def = "");
// A name field (a file's, an item's): missing, null or empty gives the
// default; anything but a string throws BadField.
std::string name_text(const Json& req, const char* key, const std::string& def = "");
// The text of a value inside a row or map (numbers as written); an array or
// object throws BadField naming `field`.
std::string value_text(const Json& v, const char* field = "");
std::optional<double> to_double(const Json& v);
// The whole number in a field; none for anything else.
std::optional<long long> whole_number(const Json& v);
std::optional<std::string> decode_b64(const std::string& text);

bool is_regular(const std::filesystem::path& p);
// A request's name reduced to one safe component; throws BadName.
std::string safe_name(std::string_view raw);

}  // namespace lzk
