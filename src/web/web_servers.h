// The game-server list and FTP upload endpoints: each takes the request's
// JSON object and the operator name and returns the reply object.
#pragma once

#include <string>

#include "base/json_fwd.h"

namespace lzk {

Json web_servers_list(const Json& req, const std::string& op);
Json web_server_add(const Json& req, const std::string& op);
Json web_server_del(const Json& req, const std::string& op);
Json web_server_test(const Json& req, const std::string& op);
Json web_ftp_upload(const Json& req, const std::string& op);

// Ends the background refreshes of the server lists (at the web edition's
// stop): each is given up and waited for, a few seconds at most.
void stop_server_list_refreshes();

}  // namespace lzk
