#include "servers/secret_box.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace lzk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view TAG = "lzk1-sodium:";

fs::path key_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".config";
  }
  return base / "lanzhoukit" / "secret.key";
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
    ::chmod(p.parent_path().c_str(), 0700);
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      unsigned char fresh[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
      crypto_aead_xchacha20poly1305_ietf_keygen(fresh);
      fs::path tmp = p;
      tmp += ".tmp-" + std::to_string(::getpid());
      int w = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (w < 0) return false;
      bool written = ::write(w, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && ::fsync(w) == 0;
      ::close(w);
      // Two processes making the key at once: the first link wins, both use it.
      if (!written || (::link(tmp.c_str(), p.c_str()) != 0 && errno != EEXIST)) {
        ::unlink(tmp.c_str());
        return false;
      }
      ::unlink(tmp.c_str());
      sodium_memzero(fresh, sizeof fresh);
      fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
    }
    ssize_t n = ::read(fd, key_, sizeof key_);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof key_)) return false;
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
