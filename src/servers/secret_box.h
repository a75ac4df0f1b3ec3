// Stored passwords are kept protected: encrypted under a key of this user on
// this machine, bound to the record they belong to. A protected value starts
// with a platform tag ("lzk1-sodium:", "lzk1-dpapi:", …); any such tag counts
// as protected everywhere, so a value made on another platform is kept, never
// taken for a plain password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lzk {

bool is_protected_secret(std::string_view value);

class SecretBox {
 public:
  virtual ~SecretBox() = default;
  // The protected form of `plain`, bound to `context` (empty on failure).
  virtual std::string protect(const std::string& plain, const std::string& context) = 0;
  // The plain text, or no value when the value was protected elsewhere, under
  // another context, or is damaged.
  virtual std::optional<std::string> unprotect(const std::string& value, const std::string& context) = 0;
};

// The user's box: libsodium XChaCha20-Poly1305 under a key kept in
// $XDG_CONFIG_HOME/lanzhoukit/secret.key (or ~/.config/…), mode 0600, made
// on first use.
SecretBox& user_secret_box();

}  // namespace lzk
