/*
 * Keeps the login accounts in one JSON file and decides whether a login may pass. Each change
 * takes the document lock, rereads the file through list(), alters that copy and writes it back
 * with save(). check() sends a login through the per-name throttle, then a limited set of hash
 * slots, then the password comparison, while generation() lets a caller holding a session notice
 * that its account changed or went away. Separate mutexes guard the file, the throttle table and
 * the generation cache; the cache mutex is held while list() takes the file mutex, so those two
 * must not be taken in the opposite order.
 */
#include "web/web_accounts.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/app_dir.h"
#include "base/json_store.h"
#include "base/platform.h"
#include "base/tree_path.h"

namespace lzk {

namespace {

// One text for an unknown name and a wrong password, so the reply does not reveal which names
// exist.
constexpr const char* BAD_LOGIN = "用户名或密码错误";

// The static is initialised once even when threads race here. sodium_init() returns 1 if the
// library was already set up, so only a negative result is a failure.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Used for reading and for writing. A document without "accounts" is valid and means no accounts.
// The types proved here are what lets list() convert name, hash and gen without a type error: a
// gen of -1 or 1.5 is refused, a missing one is accepted.
std::string check_accounts_doc(const Json& doc) {
  if (std::string why = require_object(doc); !why.empty()) return why;
  auto it = doc.find("accounts");
  if (it == doc.end()) return "";
  if (!it->is_array()) return "accounts 应为数组";
  for (const auto& a : *it) {
    if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("hash") ||
        !a["hash"].is_string()) {
      return "accounts 中有一项缺少 name 或 hash";
    }
    if (a.contains("gen") && !a["gen"].is_number_unsigned()) return "accounts 中 gen 应为非负整数";
  }
  return "";
}

// A hash nobody's password matches, so an unknown name costs as much as a
// wrong password and the reply time does not tell them apart.
const std::string& dummy_hash() {
  static const std::string h = [] {
    unsigned char noise[24];
    randombytes_buf(noise, sizeof noise);
    char hex[sizeof noise * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, noise, sizeof noise);
    return hash_password(hex);
  }();
  return h;
}

}  // namespace

// The returned string carries its own salt and cost limits, so nothing else has to be stored for
// verification. Callers must treat "" as failure, which includes running out of memory.
std::string hash_password(const std::string& password) {
  if (!sodium_ready()) return "";
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return "";
  }
  return out;
}

// crypto_pwhash_STRBYTES counts the terminating zero, so a stored string of that length or more
// cannot be a hash and is refused before libsodium sees it.
bool verify_password(const std::string& hash, const std::string& password) {
  if (!sodium_ready() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

namespace {
// The largest accounts.json read or written.
constexpr std::uintmax_t ACCOUNTS_LIMIT = 4 * 1024 * 1024;
}  // namespace

AccountStore::AccountStore(std::filesystem::path file) : file_(std::move(file)) { sodium_ready(); }

std::filesystem::path AccountStore::default_file() { return platform::path_from_utf8(base_dir()) / "accounts.json"; }

// Takes file_mu_, which is not recursive, so it must not be called with that mutex held. When the
// file is unreadable, ok stays false and accounts stays empty.
AccountList AccountStore::list() const {
  AccountList out;
  std::lock_guard<std::mutex> lock(file_mu_);
  JsonRead r = read_json(file_, check_accounts_doc, ACCOUNTS_LIMIT);
  if (r.state == JsonState::Missing) {
    out.ok = true;
    return out;
  }
  if (r.state == JsonState::Unreadable) {
    out.msg = "账号文件无法读取：" + r.reason;
    return out;
  }
  out.ok = true;
  if (auto it = r.data.find("accounts"); it != r.data.end()) {
    for (const auto& a : *it) {
      Account acc;
      acc.name = a["name"].get<std::string>();
      acc.hash = a["hash"].get<std::string>();
      // Any role other than "admin", or none, gives the lesser "operator". contains() has to come
      // first, because [] on a const object requires the key to exist.
      acc.role = a.contains("role") && a["role"] == "admin" ? "admin" : "operator";
      acc.gen = a.value("gen", uint64_t{0});
      out.accounts.push_back(std::move(acc));
    }
  }
  return out;
}

// Rebuilds the document from these four fields, so anything else an entry held in the file is not
// carried over. The caller should hold the document lock since before its list(), or a change
// saved in between would be overwritten.
Result AccountStore::save(const std::vector<Account>& accounts) {
  Json doc = Json::object();
  doc["accounts"] = Json::array();
  for (const auto& a : accounts) {
    Json j = Json::object();
    j["name"] = a.name;
    j["role"] = a.role;
    j["hash"] = a.hash;
    j["gen"] = a.gen;
    doc["accounts"].push_back(std::move(j));
  }
  std::lock_guard<std::mutex> lock(file_mu_);
  // Only the owner reads the hashes: the file has mode 0600 from the moment
  // its temporary file is made, and keeps it on every save.
  JsonWriteOptions options;
  options.limit = ACCOUNTS_LIMIT;
  options.mode = 0600;
  JsonWrite w = write_json(file_, doc, check_accounts_doc, options);
  if (!w.ok) return Result::error("无法保存账号文件：" + w.message);
  return Result::done();
}

std::string AccountStore::name_problem(const std::string& name) {
  if (name.empty()) return "账号名称不能为空";
  if (std::string why = unsafe_component_reason(name); !why.empty()) return "账号名称不能用作文件夹名：" + why;
  if (name.front() == '.') return "账号名称不能以点开头";
  if (name.front() == ' ' || name.find('\t') != std::string::npos) return "账号名称不能以空格开头";
  return "";
}

// The slow hash is computed before the document lock is taken, so other writers do not wait for
// it. The duplicate test has to run under the lock, on the list just read.
Result AccountStore::add(const std::string& name, const std::string& password, bool admin) {
  if (std::string why = name_problem(name); !why.empty()) return Result::warning(why);
  if (password.empty()) return Result::warning("密码不能为空");
  std::string hash = hash_password(password);
  if (hash.empty()) return Result::error("无法计算密码散列（内存不足？）");
  DocumentLock doc_lock;
  if (std::string why; !doc_lock.acquire(file_, why)) return Result::error(why);
  AccountList l = list();
  if (!l.ok) return Result::error(l.msg);
  for (const auto& a : l.accounts) {
    if (a.name == name) return Result::warning("账号已存在：" + name);
  }
  // A fresh random generation: an account removed and added again under the
  // same name does not revive the sessions of the old one.
  const uint64_t gen = (uint64_t{randombytes_random()} << 20) ^ randombytes_random();
  // The generation is below 2^52 (32 random bits shifted up by 20, mixed with 32 low bits), which
  // leaves passwd() ample room to increment it.
  l.accounts.push_back({name, admin ? "admin" : "operator", hash, gen});
  Result r = save(l.accounts);
  if (!r.ok) return r;
  return Result::done("已添加账号：" + name + (admin ? "（管理员）" : "（操作员）"));
}

Result AccountStore::passwd(const std::string& name, const std::string& password) {
  if (password.empty()) return Result::warning("密码不能为空");
  std::string hash = hash_password(password);
  if (hash.empty()) return Result::error("无法计算密码散列（内存不足？）");
  DocumentLock doc_lock;
  if (std::string why; !doc_lock.acquire(file_, why)) return Result::error(why);
  AccountList l = list();
  if (!l.ok) return Result::error(l.msg);
  auto it = std::find_if(l.accounts.begin(), l.accounts.end(), [&](const Account& a) { return a.name == name; });
  if (it == l.accounts.end()) return Result::warning("账号不存在：" + name);
  it->hash = std::move(hash);
  ++it->gen;  // the account's sessions end
  Result r = save(l.accounts);
  if (!r.ok) return r;
  return Result::done("已修改密码：" + name);
}

Result AccountStore::remove(const std::string& name) {
  DocumentLock doc_lock;
  if (std::string why; !doc_lock.acquire(file_, why)) return Result::error(why);
  AccountList l = list();
  if (!l.ok) return Result::error(l.msg);
  auto it = std::find_if(l.accounts.begin(), l.accounts.end(), [&](const Account& a) { return a.name == name; });
  if (it == l.accounts.end()) return Result::warning("账号不存在：" + name);
  l.accounts.erase(it);
  Result r = save(l.accounts);
  if (!r.ok) return r;
  return Result::done("已删除账号：" + name);
}

// Reads the file on every call, so a changed role counts at once. An unreadable file gives an
// empty list and therefore false.
bool AccountStore::is_admin(const std::string& name) const {
  AccountList l = list();
  for (const auto& a : l.accounts) {
    if (a.name == name) return a.role == "admin";
  }
  return false;
}

// The file state is taken before the file is read. If a write lands between the two, the cache
// holds newer data under the older stamp, and the next call sees a different stamp and rereads;
// the opposite order could keep old data under a new stamp.
std::optional<uint64_t> AccountStore::generation(const std::string& name) const {
  struct stat st{};
  std::string stamp = "missing";
  if (::stat(file_.c_str(), &st) == 0) {
    stamp = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
            "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
            std::to_string(st.st_ctim.tv_nsec);
  }
  std::lock_guard<std::mutex> lock(gen_mu_);
  if (!gen_cache_.valid || gen_cache_.stamp != stamp) {
    AccountList l = list();
    gen_cache_.gens.clear();
    for (const auto& a : l.accounts) gen_cache_.gens[a.name] = a.gen;
    // An unreadable file is read again next time; until then nobody is known.
    gen_cache_.valid = l.ok;
    gen_cache_.stamp = stamp;
  }
  auto it = gen_cache_.gens.find(name);
  if (it == gen_cache_.gens.end()) return std::nullopt;
  return it->second;
}

// Rounds up so the user is never told too short a wait: locked until 130 with now at 100.4 leaves
// 29.6 and reads 30. At exactly locked_until the name is free again.
std::string AccountStore::locked_msg(const std::string& name, double now) const {
  auto it = throttle_.find(name);
  if (it == throttle_.end() || now >= it->second.locked_until) return "";
  int wait = static_cast<int>(std::ceil(it->second.locked_until - now));
  return "尝试过于频繁，请 " + std::to_string(std::max(wait, 1)) + " 秒后再试";
}

LoginCheck AccountStore::check(const std::string& name, const std::string& password, double now) {
  LoginCheck out;
  if (name.empty() || password.empty()) {
    out.msg = "请输入用户名和密码";
    return out;
  }
  {
    // A first look that turns a locked name away before it waits for a hash slot. The test is
    // repeated below because parallel tries may have locked the name during that wait.
    std::lock_guard<std::mutex> lock(throttle_mu_);
    if (std::string why = locked_msg(name, now); !why.empty()) {
      out.msg = why;
      return out;
    }
  }
  // A hash takes 64 MB and most of a core: a burst of logins waits for one
  // of the few slots, and gives up unhashed rather than pile up.
  if (!hash_slots_.try_acquire_for(std::chrono::milliseconds(std::max(slot_wait_ms, 0)))) {
    out.msg = "登录请求过多，请稍后再试";
    return out;
  }
  // Built only after a slot was obtained, so every later return gives back exactly one.
  struct SlotRelease {
    std::counting_semaphore<HASH_SLOTS>& s;
    ~SlotRelease() { s.release(); }
  } release{hash_slots_};

  // The attempt counts as a failure before it is hashed, and the decision is
  // taken under the lock: of parallel tries of one name, only those that fit
  // below the limit get to the hash; the right password then takes its
  // failure back by clearing the record.
  {
    std::lock_guard<std::mutex> lock(throttle_mu_);
    if (std::string why = locked_msg(name, now); !why.empty()) {
      out.msg = why;
      return out;
    }
    // Names nobody tried for a while are forgotten, so the table stays small.
    if (throttle_.size() > 10000) {
      for (auto t = throttle_.begin(); t != throttle_.end();) {
        bool stale =
            t->second.locked_until < now && (t->second.fails.empty() || t->second.fails.back() < now - FAIL_WINDOW);
        t = stale ? throttle_.erase(t) : std::next(t);
      }
    }
    Throttle& t = throttle_[name];
    while (!t.fails.empty() && t.fails.front() < now - FAIL_WINDOW) t.fails.pop_front();
    // The lock length keeps growing only while the window still holds MAX_FAILS earlier failures;
    // once enough have aged out, it starts again from the shortest.
    if (static_cast<int>(t.fails.size()) < MAX_FAILS) t.level = 0;
    t.fails.push_back(now);
    if (static_cast<int>(t.fails.size()) >= MAX_FAILS) {
      // Level 0 locks for 30 seconds, level 1 for 60, level 2 for 120; level 5 would give 960 and
      // is cut to 900. Capping the exponent at 12 keeps the shift within int. The attempt that
      // sets the lock still goes on to its own hash.
      t.locked_until = now + std::min(MAX_LOCK_SECONDS, LOCK_SECONDS * static_cast<double>(1 << std::min(t.level, 12)));
      ++t.level;
      while (static_cast<int>(t.fails.size()) > MAX_FAILS) t.fails.pop_front();
    }
  }

  AccountList l = list();
  if (!l.ok) {
    out.msg = "登录暂不可用：账号文件无法读取";
    return out;
  }
  const Account* found = nullptr;
  for (const auto& a : l.accounts) {
    if (a.name == name) found = &a;
  }
  ++hashes_checked_;
  const int at_once = ++hashing_;
  // Raises the peak without a lock: a failed exchange reloads peak, and the loop ends once the
  // stored value is at least at_once.
  for (int peak = hashes_peak_.load(); at_once > peak && !hashes_peak_.compare_exchange_weak(peak, at_once);) {
  }
  // The comparison stands left of && so that it also runs for an unknown name; testing found first
  // would skip the hash.
  const bool good = verify_password(found ? found->hash : dummy_hash(), password) && found;
  --hashing_;
  if (!good) {
    out.msg = BAD_LOGIN;
    return out;
  }
  std::lock_guard<std::mutex> lock(throttle_mu_);
  throttle_.erase(name);
  out.ok = true;
  out.name = name;
  out.gen = found->gen;
  return out;
}

}  // namespace lzk
