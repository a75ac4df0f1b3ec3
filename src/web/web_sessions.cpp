/*
 * Issues, finds and drops login tokens in a map held in memory. The caller gets the token as hex
 * text; open, find and close each hash it before taking the mutex, so the lock covers map access
 * only. Time comes from the caller, so open and find must be given `now` in seconds from the same
 * clock.
 */
#include "web/web_sessions.h"

#include <sodium.h>

#include "web/web_api.h"

namespace lzk {

namespace {

std::string hex_of(const unsigned char* p, size_t n) {
  // sodium_bin2hex also writes a terminating zero: 16 bytes need a 33-character buffer, and
  // pop_back leaves 32.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

std::string token_key(const std::string& token) {
  unsigned char h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return hex_of(h, sizeof h);
}

}  // namespace

std::string WebSessions::open(const std::string& op, uint64_t gen, double now) {
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  std::string token = hex_of(raw, sizeof raw);
  std::lock_guard<std::mutex> lock(mu_);
  entries_[token_key(token)] = {SessionOwner{op, gen}, now + TOKEN_LIFETIME};
  return token;
}

std::optional<SessionOwner> WebSessions::find(const std::string& token, double now, std::string& msg) {
  if (token.empty()) {
    msg = NEED_LOGIN;
    return std::nullopt;
  }
  const std::string key = token_key(token);
  std::pair<SessionOwner, double> entry;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      msg = EXPIRED;
      return std::nullopt;
    }
    entry = it->second;
  }
  // Expired entries go only when looked up or closed, so count() can include stale ones. Erasing
  // by key does nothing if another thread removed the entry since the copy.
  if (now > entry.second) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.erase(key);
    msg = EXPIRED;
    return std::nullopt;
  }
  return entry.first;
}

void WebSessions::close(const std::string& token) {
  if (token.empty()) return;
  const std::string key = token_key(token);
  std::lock_guard<std::mutex> lock(mu_);
  entries_.erase(key);
}

size_t WebSessions::count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

}  // namespace lzk
