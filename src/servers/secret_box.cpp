#include "servers/secret_box.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/platform.h"

namespace lzk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view TAG = "lzk1-sodium:";

fs::path key_path() {
  return platform::config_home() / "lanzhoukit" / "secret.key";
}

class SodiumBox : public SecretBox {
 public:
  std::string protect(const std::string& plain, const std::string& context) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!ready()) return {};
    std::vector<unsigned char> out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                                   crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned char* nonce = out.data();
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long clen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &clen,
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
        reinterpret_cast<const unsigned char*>(context.data()), context.size(), nullptr, nonce, key_);
    out.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + clen);
    std::string b64(sodium_base64_encoded_len(out.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), out.data(), out.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    return std::string(TAG) + b64;
  }

  std::optional<std::string> unprotect(const std::string& value, const std::string& context) override {
    if (value.compare(0, TAG.size(), TAG) != 0) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    if (!ready()) return std::nullopt;
    std::string b64 = value.substr(TAG.size());
    std::vector<unsigned char> raw(b64.size());
    size_t len = 0;
    if (sodium_base642bin(raw.data(), raw.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES) {
      return std::nullopt;
    }
    const unsigned char* nonce = raw.data();
    const unsigned char* c = raw.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    size_t clen = len - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::string plain(clen, '\0');
    unsigned long long plen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr,
                                                   c, clen, reinterpret_cast<const unsigned char*>(context.data()),
                                                   context.size(), nonce, key_) != 0) {
      return std::nullopt;
    }
    plain.resize(plen);
    return plain;
  }

 private:
  // Loads the key, making it on first use. The path is looked up each time:
  // another user folder (tests, a changed XDG_CONFIG_HOME) gets its own key.
  bool ready() {
    if (sodium_init() < 0) return false;
    fs::path p = key_path();
    if (p == loaded_from_) return true;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    platform::set_private_folder(p.parent_path());
    int err = 0;
    platform::File f = platform::File::open_read(p, err);
    if (!f.valid()) {
      unsigned char fresh[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
      crypto_aead_xchacha20poly1305_ietf_keygen(fresh);
      fs::path tmp = p;
      tmp += platform::path_from_utf8(".tmp-" + std::to_string(platform::process_id()));
      platform::File w = platform::File::create_new(tmp, err);
      if (!w.valid()) return false;
      bool written = w.write_all(fresh, sizeof fresh) == 0 && w.sync() == 0;
      written = w.close() == 0 && written;
      // Two processes making the key at once: the first one to name it wins, both use it.
      const int named = written ? platform::rename_no_replace(tmp, p) : 0;
      if (!written || (named != 0 && named != EEXIST)) {
        platform::remove_file(tmp);
        return false;
      }
      platform::remove_file(tmp);
      sodium_memzero(fresh, sizeof fresh);
      f = platform::File::open_read(p, err);
      if (!f.valid()) return false;
    }
    long n = f.read(key_, sizeof key_, err);
    (void)f.close();
    if (n != static_cast<long>(sizeof key_)) return false;
    loaded_from_ = p;
    return true;
  }

  std::mutex mu_;
  unsigned char key_[crypto_aead_xchacha20poly1305_ietf_KEYBYTES] = {};
  fs::path loaded_from_;
};

}  // namespace

bool is_protected_secret(std::string_view value) {
  if (value.substr(0, 5) != "lzk1-") return false;
  size_t colon = value.find(':');
  if (colon == std::string_view::npos || colon == 5) return false;
  for (size_t i = 5; i < colon; ++i) {
    char c = value[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

SecretBox& user_secret_box() {
  static SodiumBox box;
  return box;
}

}  // namespace lzk
