// The logged-in sessions of the web edition: a random token per login, kept
// for TOKEN_LIFETIME seconds from the login (use does not extend it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace lzk {

// Why a request has no session: no token at all, or one that is unknown or expired.
inline constexpr const char* NEED_LOGIN = "未登录";
inline constexpr const char* EXPIRED = "登录已过期，请重新登录";

// Whose a session is: the operator and the account generation at login.
struct SessionOwner {
  std::string op;
  uint64_t gen = 0;
};

class WebSessions {
 public:
  // A new token for the operator, valid until now + TOKEN_LIFETIME.
  std::string open(const std::string& op, uint64_t gen, double now);
  // The token's owner, or none with the refusal text in `msg`; an expired
  // token is forgotten here.
  std::optional<SessionOwner> find(const std::string& token, double now, std::string& msg);
  // Forgets the token (nothing happens for an unknown one).
  void close(const std::string& token);
  size_t count() const;

 private:
  mutable std::mutex mu_;
  // Keyed by a hash of the token, so a lookup compares hashes and never the
  // secret itself: token hash → (owner, valid until).
  std::map<std::string, std::pair<SessionOwner, double>> entries_;
};

}  // namespace lzk
