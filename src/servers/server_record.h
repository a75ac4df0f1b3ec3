// One game server of an operator's list, as the windows, the command line and
// the web edition use it, and its JSON form (stored lists, web replies).
#pragma once

#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace lzk {

struct ServerRecord {
  // Given when the record is made and never changed: lists from several
  // machines are merged by it (names may repeat).
  std::string id;
  std::string name;
  std::string ip;
  std::string port;      // remote-desktop port ("" means 3389); the web edition's FTP port
  std::string user;      // remote-desktop account; the web edition's FTP account
  std::string pass;      // remote-desktop password (stored protected)
  std::string ftp_port;  // the desktop's FTP side
  std::string ftp_user;
  std::string ftp_pass;  // stored protected
  std::string ftp_dir;   // the drop folder on the server
  std::string pw;        // the web edition's FTP password (stored protected)
  std::string note;
  // Fields of the stored record this version does not know, carried along
  // unchanged: the text of a JSON object, "" when there are none.
  std::string others;
};

// The names of the record's text fields, in the order they are written.
inline constexpr const char* SERVER_FIELDS[] = {"id", "name",     "ip",       "port",    "user", "pass", "ftp_port",
                                                "ftp_user", "ftp_pass", "ftp_dir", "pw",   "note"};
// The field of that name, or null for a name not in SERVER_FIELDS.
std::string* server_field(ServerRecord& r, std::string_view key);
const std::string* server_field(const ServerRecord& r, std::string_view key);

// From a stored record or a request: texts and whole numbers are read as
// text; values of another kind in a known field read as "". Keys that are not
// fields are kept in `others` (a record that is not an object reads empty).
ServerRecord server_from_json(const Json& j);
// The fields that are not empty (the name always), then the others.
Json server_to_json(const ServerRecord& r);

// A new record id ("s" and 16 hex digits, random).
std::string new_server_id();
// The id of a record stored without one (by an older version): the same on
// every machine for the same record at the same place of the same list.
std::string legacy_server_id(const std::string& list_owner, size_t index, const ServerRecord& r);

}  // namespace lzk
