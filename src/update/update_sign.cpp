/*
 * Wraps libsodium for base64 text, Ed25519 keys and signatures, and SHA-256. Keys and signatures
 * arrive as base64, so signing and verifying decode them and check their byte length before the
 * raw buffers reach the library. The library is started on first use by whichever function comes
 * first. A Sha256 object is used in order: construct, add any number of times, then hex once.
 */
#include "update/update_sign.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

namespace lzk::update {
namespace {

// call_once lets one thread run the start while others arriving meanwhile wait for it to end.
void init_sodium() {
  static std::once_flag once;
  // -1 only when the library cannot start at all; its calls then fail on their own.
  std::call_once(once, [] { if (sodium_init() < 0) return; });
}

}  // namespace

// The header reserves plain bytes for the hash state, so its users need no libsodium header; a
// state that outgrew them would stop the build here.
static_assert(sizeof(crypto_hash_sha256_state) <= 128, "room for the hash state");

std::string base64_encode(std::string_view bytes) {
  init_sodium();
  // This length counts the closing zero byte, which the resize below drops: 32 bytes need 45 here
  // and give 44 characters.
  const size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  init_sodium();
  std::string clean;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    clean.push_back(c);
  }
  if (clean.empty()) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 covers a remainder: 88 characters reserve
  // 69 bytes for a 64-byte signature.
  std::string out(clean.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // When given an end pointer, libsodium accepts text followed by foreign characters, so end must
  // also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), clean.data(), clean.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != clean.data() + clean.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

KeyPair make_keypair() {
  init_sodium();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  KeyPair k{base64_encode({reinterpret_cast<char*>(pk), sizeof pk}),
            base64_encode({reinterpret_cast<char*>(sk), sizeof sk})};
  // Wipes the raw secret key from the stack; unlike a plain memset, this call is not optimised
  // away.
  sodium_memzero(sk, sizeof sk);
  return k;
}

std::optional<std::string> sign_detached(std::string_view message, std::string_view secret_key_b64, std::string& why) {
  init_sodium();
  auto sk = base64_decode(secret_key_b64);
  if (!sk || sk->size() != crypto_sign_SECRETKEYBYTES) {
    why = "私钥格式不对（应为 base64 编码的 64 字节 Ed25519 私钥）";
    // A key of the wrong length may still hold secret bytes, so it is wiped too.
    if (sk) sodium_memzero(sk->data(), sk->size());
    return std::nullopt;
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(sk->data()));
  sodium_memzero(sk->data(), sk->size());
  return base64_encode({reinterpret_cast<char*>(sig), sizeof sig});
}

std::string check_public_key(std::string_view public_key_b64) {
  auto pk = base64_decode(public_key_b64);
  if (!pk || pk->size() != crypto_sign_PUBLICKEYBYTES) {
    return "update_public_key 不是有效的公钥（应为 base64 编码的 32 字节 Ed25519 公钥）";
  }
  return "";
}

bool verify_detached(std::string_view message, std::string_view signature_b64, std::string_view public_key_b64,
                     std::string& why) {
  init_sodium();
  // Checked first so that a bad key gets its own reason and pk below is sure to hold a value.
  if (std::string bad = check_public_key(public_key_b64); !bad.empty()) {
    why = bad;
    return false;
  }
  auto pk = base64_decode(public_key_b64);
  auto sig = base64_decode(signature_b64);
  if (!sig || sig->size() != crypto_sign_BYTES) {
    why = "签名文件格式不对（应为 base64 编码的 64 字节签名）";
    return false;
  }
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  reinterpret_cast<const unsigned char*>(pk->data())) != 0) {
    why = "签名校验失败：更新清单的签名与配置的公钥不符（清单可能被篡改，或公钥不对）";
    return false;
  }
  return true;
}

Sha256::Sha256() {
  init_sodium();
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256::add(const void* data, size_t size) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            static_cast<const unsigned char*>(data), size);
}

std::string Sha256::hex() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), digest);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first: the byte 0xa7 gives 'a', then '7'.
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace lzk::update
