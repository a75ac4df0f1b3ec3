#include "servers/remote_store.h"


#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/platform.h"
#include "shell/settings.h"
#include "base/app_dir.h"
#include "base/json_io.h"
#include "base/json_store.h"
#include "base/number_text.h"

namespace lzk {
namespace fs = std::filesystem;

const char* const NO_REMOTE_STORE = "未配置远程存储（仅本地）";
const int STORE_CALL_LIMIT_S = 20;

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

RemoteStore RemoteStore::bounded(std::chrono::steady_clock::time_point deadline,
                                 std::shared_ptr<const std::atomic<bool>> cancel) const {
  RemoteSettings s = settings_;
  if (deadline != std::chrono::steady_clock::time_point{} &&
      (s.endpoint.deadline == std::chrono::steady_clock::time_point{} || deadline < s.endpoint.deadline)) {
    s.endpoint.deadline = deadline;
  }
  if (cancel) s.endpoint.cancel = std::move(cancel);
  return RemoteStore(std::move(s));
}

FtpEndpoint RemoteStore::call_endpoint() const {
  FtpEndpoint ep = settings_.endpoint;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(STORE_CALL_LIMIT_S);
  if (ep.deadline == std::chrono::steady_clock::time_point{} || limit < ep.deadline) ep.deadline = limit;
  return ep;
}

RemoteRead RemoteStore::fetch(const std::string& name) const {
  FtpSession s(call_endpoint());
  // Refusals of MKD are ignored; a connection that fails ends the call.
  if (!s.open() || !s.make_dirs(settings_.dir)) {
    RemoteRead out;
    out.error = s.error().text;
    return out;
  }
  return fetch_in(s, name);
}

RemoteRead RemoteStore::fetch_in(FtpSession& s, const std::string& name) const {
  RemoteRead out;
  std::string dir = clean_remote_dir(settings_.dir);
  std::optional<std::string> bytes = s.retrieve(remote_join(dir, name));
  if (!bytes) {
    std::string why = s.error().text;
    if (s.error().kind == FtpError::Permanent) {
      // A refusal alone does not say the document is not there (no
      // permission, a busy disk): only a listing without it does.
      auto names = s.list_names(dir);
      if (names) {
        bool listed = false;
        for (const auto& n : *names) {
          size_t cut = n.find_last_of('/');
          if ((cut == std::string::npos ? n : n.substr(cut + 1)) == name) listed = true;
        }
        if (!listed) {
          out.state = RemoteState::Missing;
          return out;
        }
      }
    }
    out.error = "无法读取远程文件 " + name + "：" + why;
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
  FtpSession s(call_endpoint());
  if (!s.open() || !s.make_dirs(settings_.dir)) return Result::error(s.error().text);
  return put_in(s, name, data);
}

Result RemoteStore::put_in(FtpSession& s, const std::string& name, const Json& data) const {
  std::string bytes = dump_json(data, 2);
  std::string dir = clean_remote_dir(settings_.dir);
  std::random_device rd;
  std::string tmp_name = "." + name + ".tmp-" + std::to_string(platform::process_id()) + "-" + std::to_string(rd());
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

namespace {

constexpr long long LOCK_STALE_S = 60;

std::string random_tag() {
  std::random_device rd;
  char buf[20];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

std::string owner_text() {
  return "host=" + platform::host_name() + "\npid=" + std::to_string(platform::process_id()) +
         "\ntime=" + std::to_string(static_cast<long long>(std::time(nullptr))) + "\n";
}

// The store's lock on one document, held by this session.
class StoreLock {
 public:
  StoreLock(FtpSession& s, std::string dir, const std::string& name)
      : s_(s), dir_(std::move(dir)), lock_(remote_join(dir_, name + ".lock")), owner_(remote_join(lock_, "owner")) {}
  ~StoreLock() { release(); }

  // "" once held; otherwise why not.
  std::string acquire(int wait_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    auto next_check = std::chrono::steady_clock::now();
    std::mt19937 rng(std::random_device{}());
    for (;;) {
      if (s_.make_dir(lock_)) {
        held_ = true;
        if (!s_.store(owner_, owner_text())) {
          std::string why = s_.error().text;
          release();
          return "无法写入远程存储的锁：" + why;
        }
        return {};
      }
      if (s_.error().kind != FtpError::Permanent) return s_.error().text;
      auto now = std::chrono::steady_clock::now();
      if (now >= next_check) {
        std::string why;
        if (abandoned(why)) {
          clear_abandoned();
          continue;
        }
        if (!why.empty()) return why;
        next_check = now + std::chrono::seconds(2);
      }
      if (now >= deadline) return "远程存储正被另一台电脑写入，" + std::to_string(wait_ms / 1000) + " 秒内未能轮到本机";
      std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 300));
    }
  }

  void release() {
    if (!held_) return;
    held_ = false;
    s_.remove(owner_);
    // A waiter that finds the owner file gone before the folder leaves a
    // "seen" file in it, and may do so again while it is removed (servers
    // that run each session in a process of its own do this often): the
    // folder goes once it is empty, tried until it is.
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (s_.remove_dir(lock_) || s_.error().kind != FtpError::Permanent) return;
      s_.remove(remote_join(lock_, "seen"));
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
  }

 private:
  // The owner file's age by the server's clock: a probe file written now
  // gives the server's "now" (servers do not answer MDTM for a folder). A
  // lock folder without an owner file (its maker stopped in between) is
  // dated by a "seen" file the first waiter leaves in it.
  bool abandoned(std::string& why) {
    std::optional<long long> since = s_.modified_at(owner_);
    if (!since) {
      if (s_.error().kind != FtpError::Permanent) {
        why = s_.error().text;
        return false;
      }
      std::string seen = remote_join(lock_, "seen");
      since = s_.modified_at(seen);
      if (!since) {
        if (s_.error().kind != FtpError::Permanent) why = s_.error().text;
        else s_.store(seen, "");
        return false;
      }
    }
    std::string probe = remote_join(dir_, ".lock-probe-" + random_tag());
    if (!s_.store(probe, "")) {
      why = "无法写入远程存储：" + s_.error().text;
      return false;
    }
    std::optional<long long> now = s_.modified_at(probe);
    s_.remove(probe);
    if (!now) {
      why = s_.error().text;
      return false;
    }
    return *now - *since > LOCK_STALE_S;
  }

  // Moved aside first (one rename, so only one waiter wins), then emptied.
  void clear_abandoned() {
    std::string gone = lock_ + ".abandoned-" + random_tag();
    if (!s_.rename(lock_, gone)) return;
    s_.remove(remote_join(gone, "owner"));
    s_.remove(remote_join(gone, "seen"));
    s_.remove_dir(gone);
  }

  FtpSession& s_;
  std::string dir_, lock_, owner_;
  bool held_ = false;
};

}  // namespace

Result RemoteStore::update(const std::string& name, const std::function<bool(Json& doc)>& change, int wait_ms) const {
  FtpSession s(call_endpoint());
  if (!s.open()) return Result::error(s.error().text);
  std::string dir = clean_remote_dir(settings_.dir);
  if (!s.make_dirs(dir)) return Result::error(s.error().text);
  StoreLock lock(s, dir, name);
  std::string why = lock.acquire(wait_ms);
  if (!why.empty()) return Result::error(why);
  RemoteRead r = fetch_in(s, name);
  if (r.state == RemoteState::Failed) return Result::error(r.error);
  Json doc = r.state == RemoteState::Read ? std::move(r.data) : Json();
  if (!change(doc)) return Result::done();
  Result w = put_in(s, name, doc);
  lock.release();
  return w;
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
  JsonRead r = lzk::read_json(platform::path_from_utf8(base_dir()) / platform::path_from_utf8(name));
  if (r.state == JsonState::Missing) return std::nullopt;
  if (r.state != JsonState::Read) throw std::runtime_error(r.reason);
  return std::move(r.data);
}

void LocalTextStore::write(const std::string& name, const Json& data) {
  JsonWrite w = lzk::write_json(platform::path_from_utf8(base_dir()) / platform::path_from_utf8(name), data, require_object);
  if (!w.ok) throw std::runtime_error(w.message);
}

void LocalTextStore::change(const std::string& name, const std::function<bool(Json& doc)>& change) {
  JsonWrite w = update_json(platform::path_from_utf8(base_dir()) / platform::path_from_utf8(name), require_object, [&](JsonRead& r) {
    if (r.state == JsonState::Unreadable) throw std::runtime_error("读取 " + name + " 失败：" + r.reason);
    if (r.state != JsonState::Read || !r.data.is_object()) r.data = Json::object();
    return change(r.data);
  });
  if (!w.ok) throw std::runtime_error(w.message);
}

void RemoteStore::change(const std::string& name, const std::function<bool(Json& doc)>& change) {
  Result r = update(name, [&](Json& doc) {
    if (!doc.is_object()) doc = Json::object();
    return change(doc);
  });
  if (!r.ok) throw std::runtime_error(r.message);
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

std::string bind_process_store(bool texts_in_background) {
  RemoteSettingsRead rs = remote_settings(load_deploy());
  if (rs.configured) {
    auto store = std::make_shared<RemoteStore>(rs.settings);
    set_process_store(store);
    if (texts_in_background) {
      // The catalogue is never destroyed, and the thread ends with its reads.
      UITextManager::instance().bind(store);
      std::thread([] { UITextManager::instance().reload(); }).detach();
    } else {
      UITextManager::instance().bind_and_load(store);
    }
    return {};
  }
  set_process_store(nullptr);
  UITextManager::instance().bind_and_load(std::make_shared<LocalTextStore>());
  return rs.error;
}

}  // namespace lzk
