// The trust of an update: Ed25519 signatures over the manifest's exact bytes
// and SHA-256 of the archive (libsodium), keys as base64 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lzk::update {

// Standard base64 with padding; whitespace and line breaks around and inside
// are ignored when decoding. No value when the text is not base64.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

struct KeyPair {
  std::string public_key;  // base64 of 32 bytes
  std::string secret_key;  // base64 of 64 bytes
};
KeyPair make_keypair();

// The detached signature of `message` (base64), or no value with a Chinese
// reason when the secret key is not one.
std::optional<std::string> sign_detached(std::string_view message, std::string_view secret_key_b64, std::string& why);

// Whether `signature_b64` is the signature of exactly `message` by the key.
// False with the Chinese reason: a key or signature that is no key or
// signature, or a signature that does not match.
bool verify_detached(std::string_view message, std::string_view signature_b64, std::string_view public_key_b64,
                     std::string& why);

// Whether the text is an Ed25519 public key in base64 ("" when it is,
// otherwise why not).
std::string check_public_key(std::string_view public_key_b64);

// SHA-256 over bytes given in pieces.
class Sha256 {
 public:
  Sha256();
  void add(const void* data, size_t size);
  // Lower-case hex of the digest; the object is spent afterwards.
  std::string hex();

 private:
  alignas(16) unsigned char state_[128];
};

}  // namespace lzk::update
