// Who may log in to the web edition: accounts.json in the base folder, each
// account a name (an operator name: one safe folder-name component), a role
// and an Argon2id hash. No account and no password is built in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <semaphore>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"

namespace lzk {

struct Account {
  std::string name;
  std::string role;  // "admin" or "operator"
  std::string hash;  // crypto_pwhash_str output
  // Raised by every password change; a session remembers the generation it
  // was opened under and ends when the account's differs (or is gone).
  uint64_t gen = 0;
};

struct AccountList {
  bool ok = false;
  std::string msg;  // why the file cannot be used (Chinese)
  std::vector<Account> accounts;
};

struct LoginCheck {
  bool ok = false;
  std::string name;  // the operator name on success
  uint64_t gen = 0;  // the account's generation on success
  std::string msg;   // refusal text
};

class AccountStore {
 public:
  explicit AccountStore(std::filesystem::path file);
  // accounts.json in the program's base folder.
  static std::filesystem::path default_file();
  const std::filesystem::path& file() const { return file_; }

  // A missing file is an empty list; one that does not parse is an error.
  AccountList list() const;
  Result add(const std::string& name, const std::string& password, bool admin);
  Result passwd(const std::string& name, const std::string& password);
  Result remove(const std::string& name);
  // "" when the name can be an account name, else the reason.
  static std::string name_problem(const std::string& name);

  // The credential check behind a login, with throttling per name: after
  // MAX_FAILS failures within FAIL_WINDOW seconds the name is refused for
  // LOCK_SECONDS, doubling with each further failure up to MAX_LOCK_SECONDS.
  // An attempt is counted before its password is hashed, so parallel tries
  // of one name never get more than MAX_FAILS hashes past the throttle; at
  // most HASH_SLOTS hashes run at once, and a login that waits longer than
  // slot_wait_ms for one is refused unhashed.
  LoginCheck check(const std::string& name, const std::string& password, double now);
  bool is_admin(const std::string& name) const;
  // The account's current generation; none when it no longer exists (or the
  // file cannot be read). Rereads the file only when it changed on disk, so
  // a change by another process is seen on the next call.
  std::optional<uint64_t> generation(const std::string& name) const;
  // Passwords hashed by check() so far, and the most hashed at one time.
  uint64_t hashes_checked() const { return hashes_checked_.load(); }
  int hashes_at_once() const { return hashes_peak_.load(); }

  static constexpr int MAX_FAILS = 5;
  static constexpr double FAIL_WINDOW = 600;
  static constexpr double LOCK_SECONDS = 30;
  static constexpr double MAX_LOCK_SECONDS = 900;
  static constexpr std::ptrdiff_t HASH_SLOTS = 2;
  int slot_wait_ms = 5000;

 private:
  Result save(const std::vector<Account>& accounts);
  struct Throttle {
    std::deque<double> fails;
    double locked_until = 0;
    int level = 0;
  };
  // The refusal for a locked name, or "" when it may try (throttle_mu_ held).
  std::string locked_msg(const std::string& name, double now) const;
  std::filesystem::path file_;
  mutable std::mutex file_mu_;
  std::mutex throttle_mu_;
  std::map<std::string, Throttle> throttle_;
  std::counting_semaphore<HASH_SLOTS> hash_slots_{HASH_SLOTS};
  std::atomic<uint64_t> hashes_checked_{0};
  std::atomic<int> hashing_{0};
  std::atomic<int> hashes_peak_{0};
  // The generations last read, and the file state they were read from.
  struct GenCache {
    bool valid = false;
    std::string stamp;
    std::map<std::string, uint64_t> gens;
  };
  mutable std::mutex gen_mu_;
  mutable GenCache gen_cache_;
};

// Argon2id hash of a password (libsodium, interactive limits); "" on failure.
std::string hash_password(const std::string& password);
bool verify_password(const std::string& hash, const std::string& password);

}  // namespace lzk
