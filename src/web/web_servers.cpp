#include "web/web_servers.h"

#include <nlohmann/json.hpp>

namespace lzk {

namespace {

// The server list and FTP library is not linked in yet: say so instead of
// pretending.
Json not_connected() {
  Json j = Json::object();
  j["ok"] = false;
  j["msg"] = "服务器管理功能尚未接入";
  return j;
}

}  // namespace

Json web_servers_list(const Json&, const std::string&) { return not_connected(); }
Json web_server_add(const Json&, const std::string&) { return not_connected(); }
Json web_server_del(const Json&, const std::string&) { return not_connected(); }
Json web_server_test(const Json&, const std::string&) { return not_connected(); }
Json web_ftp_upload(const Json&, const std::string&) { return not_connected(); }

}  // namespace lzk
