#include "servers/remote_store.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shell/settings.h"
#include "base/app_dir.h"
#include "base/json_io.h"
#include "base/json_store.h"
#include "base/number_text.h"

namespace lzk {
namespace fs = std::filesystem;

const char* const NO_REMOTE_STORE = "未配置远程存储（仅本地）";

RemoteSettingsRead remote_settings(const DeployConfig& deploy) {
  RemoteSettingsRead out;
  if (deploy.remote_host.empty()) return out;
  out.configured = true;
  RemoteSettings& s = out.settings;
  s.endpoint.host = deploy.remote_host;
  s.endpoint.user = deploy.remote_user;
  s.endpoint.pass = deploy.remote_pass;
  s.endpoint.ca_file = deploy.remote_tls_ca;
  s.dir = deploy.remote_dir;
  if (!deploy.remote_port.empty()) {
    auto port = read_whole(deploy.remote_port);
    if (!port || *port < 1 || *port > 65535) {
      out.error = "deploy.json 中的 REMOTE_PORT 应为 1 到 65535 之间的整数";
      out.configured = false;
      return out;
    }
    s.endpoint.port = static_cast<int>(*port);
  }
  auto tls = parse_ftp_tls(deploy.remote_tls);
  if (!tls) {
    out.error = "deploy.json 中的 REMOTE_TLS 应为 off、try 或 require";
    out.configured = false;
    return out;
  }
  s.endpoint.tls = *tls;
  return out;
}

RemoteStore::RemoteStore(RemoteSettings settings) : settings_(std::move(settings)) {}

void RemoteStore::ensure_dir(FtpSession& session, const std::string& dir) { session.make_dirs(dir); }

RemoteRead RemoteStore::fetch(const std::string& name) const {
  RemoteRead out;
  FtpSession s(settings_.endpoint);
  if (!s.open()) {
    out.error = s.error().text;
    return out;
  }
  ensure_dir(s, settings_.dir);
  std::optional<std::string> bytes = s.retrieve(remote_join(clean_remote_dir(settings_.dir), name));
  if (!bytes) {
    if (s.error().kind == FtpError::Permanent) {
      out.state = RemoteState::Missing;
    } else {
      out.error = s.error().text;
    }
    return out;
  }
  if (!json_within_depth(*bytes)) {
    out.error = "远程文件 " + name + " 不是有效的 JSON（" + JSON_TOO_DEEP + "）";
    return out;
  }
  try {
    out.data = Json::parse(*bytes);
    out.state = RemoteState::Read;
  } catch (const std::exception&) {
    out.error = "远程文件 " + name + " 不是有效的 JSON";
  }
  return out;
}

Result RemoteStore::put(const std::string& name, const Json& data) const {
  std::string bytes = dump_json(data, 2);
  FtpSession s(settings_.endpoint);
  if (!s.open()) return Result::error(s.error().text);
  std::string dir = clean_remote_dir(settings_.dir);
  ensure_dir(s, dir);
  std::random_device rd;
  std::string tmp_name = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
  std::string tmp = remote_join(dir, tmp_name);
  std::string doc = remote_join(dir, name);
  if (!s.store(tmp, bytes)) return Result::error("写入 " + name + " 失败：" + s.error().text);
  if (!s.rename(tmp, doc)) {
    // Servers that refuse to rename over an existing file (common on
    // Windows) get the document removed first.
    bool renamed = s.error().kind == FtpError::Permanent && (s.remove(doc), s.rename(tmp, doc));
    if (!renamed) {
      std::string why = s.error().text;
      s.remove(tmp);
      return Result::error("写入 " + name + " 失败：" + why);
    }
  }
  return Result::done();
}

std::optional<Json> RemoteStore::read(const std::string& name) {
  RemoteRead r = fetch(name);
  if (r.state == RemoteState::Read) return std::move(r.data);
  if (r.state == RemoteState::Missing) return std::nullopt;
  throw std::runtime_error(r.error);
}

void RemoteStore::write(const std::string& name, const Json& data) {
  Result r = put(name, data);
  if (!r.ok) throw std::runtime_error(r.message);
}

std::optional<Json> LocalTextStore::read(const std::string& name) {
  JsonRead r = lzk::read_json(fs::path(base_dir()) / name);
  if (r.state == JsonState::Missing) return std::nullopt;
  if (r.state != JsonState::Read) throw std::runtime_error(r.reason);
  return std::move(r.data);
}

void LocalTextStore::write(const std::string& name, const Json& data) {
  JsonWrite w = lzk::write_json(fs::path(base_dir()) / name, data, require_object);
  if (!w.ok) throw std::runtime_error(w.message);
}

namespace {
std::mutex g_store_mu;
std::shared_ptr<RemoteStore> g_store;
}  // namespace

void set_process_store(std::shared_ptr<RemoteStore> store) {
  std::lock_guard<std::mutex> lock(g_store_mu);
  g_store = std::move(store);
}

std::shared_ptr<RemoteStore> process_store() {
  std::lock_guard<std::mutex> lock(g_store_mu);
  return g_store;
}

std::string bind_process_store() {
  RemoteSettingsRead rs = remote_settings(load_deploy());
  if (rs.configured) {
    auto store = std::make_shared<RemoteStore>(rs.settings);
    set_process_store(store);
    UITextManager::instance().bind_and_load(store);
    return {};
  }
  set_process_store(nullptr);
  UITextManager::instance().bind_and_load(std::make_shared<LocalTextStore>());
  return rs.error;
}

}  // namespace lzk
