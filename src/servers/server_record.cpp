#include "servers/server_record.h"

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

namespace lzk {

namespace {

template <typename Record, typename Text>
Text* field_in(Record& r, std::string_view key) {
  if (key == "id") return &r.id;
  if (key == "name") return &r.name;
  if (key == "ip") return &r.ip;
  if (key == "port") return &r.port;
  if (key == "user") return &r.user;
  if (key == "pass") return &r.pass;
  if (key == "ftp_port") return &r.ftp_port;
  if (key == "ftp_user") return &r.ftp_user;
  if (key == "ftp_pass") return &r.ftp_pass;
  if (key == "ftp_dir") return &r.ftp_dir;
  if (key == "pw") return &r.pw;
  if (key == "note") return &r.note;
  return nullptr;
}

}  // namespace

std::string* server_field(ServerRecord& r, std::string_view key) { return field_in<ServerRecord, std::string>(r, key); }

const std::string* server_field(const ServerRecord& r, std::string_view key) {
  return field_in<const ServerRecord, const std::string>(r, key);
}

ServerRecord server_from_json(const Json& j) {
  ServerRecord r;
  if (!j.is_object()) return r;
  Json others = Json::object();
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string* f = server_field(r, it.key());
    if (!f) {
      others[it.key()] = it.value();
    } else if (it->is_string()) {
      *f = it->get<std::string>();
    } else if (it->is_number_integer()) {
      *f = std::to_string(it->get<long long>());
    } else if (it->is_number_unsigned()) {
      *f = std::to_string(it->get<unsigned long long>());
    }
  }
  if (!others.empty()) r.others = others.dump();
  return r;
}

Json server_to_json(const ServerRecord& r) {
  Json j = Json::object();
  for (const char* key : SERVER_FIELDS) {
    const std::string& v = *server_field(r, key);
    if (!v.empty() || std::string_view(key) == "name") j[key] = v;
  }
  if (!r.others.empty()) {
    Json others = Json::parse(r.others, nullptr, false);
    if (others.is_object()) {
      for (auto it = others.begin(); it != others.end(); ++it) {
        if (!j.contains(it.key())) j[it.key()] = it.value();
      }
    }
  }
  return j;
}

std::string new_server_id() {
  std::random_device rd;
  char buf[24];
  std::snprintf(buf, sizeof buf, "s%08x%08x", rd(), rd());
  return buf;
}

std::string legacy_server_id(const std::string& list_owner, size_t index, const ServerRecord& r) {
  // FNV-1a over the owner, the place and the stored form: stable across
  // machines and builds.
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](const std::string& bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 1099511628211ULL;
    }
    h ^= 0xFF;
    h *= 1099511628211ULL;
  };
  mix(list_owner);
  mix(std::to_string(index));
  mix(server_to_json(r).dump());
  char buf[24];
  std::snprintf(buf, sizeof buf, "L%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace lzk
