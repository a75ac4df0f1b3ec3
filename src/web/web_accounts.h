// Who may log in to the web edition: accounts.json in the base folder, each
// account a name (an operator name: one safe folder-name component), a role
// and an Argon2id hash. No account and no password is built in.
#pragma once

#include <cstdint>
#include <deque>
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
};

struct AccountList {
  bool ok = false;
  std::string msg;  // why the file cannot be used (Chinese)
  std::vector<Account> accounts;
};

struct LoginCheck {
  bool ok = false;
  std::string name;  // the operator name on success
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
  // LOCK_SECONDS, doubling with each further failure.
  LoginCheck check(const std::string& name, const std::string& password, double now);
  bool is_admin(const std::string& name) const;

  static constexpr int MAX_FAILS = 5;
  static constexpr double FAIL_WINDOW = 600;
  static constexpr double LOCK_SECONDS = 30;

 private:
  Result save(const std::vector<Account>& accounts);
  struct Throttle {
    std::deque<double> fails;
    double locked_until = 0;
    int level = 0;
  };
  std::filesystem::path file_;
  mutable std::mutex file_mu_;
  std::mutex throttle_mu_;
  std::map<std::string, Throttle> throttle_;
};

// Argon2id hash of a password (libsodium, interactive limits); "" on failure.
std::string hash_password(const std::string& password);
bool verify_password(const std::string& hash, const std::string& password);

}  // namespace lzk
