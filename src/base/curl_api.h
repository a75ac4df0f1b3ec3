// libcurl, loaded the first time a transfer is made: the batch verbs that
// never touch the network do not pay for it and its dependencies at start.
// One loader for the whole program (FTP of the server manager, HTTP of the
// self-update), so the library is opened and initialised once.
#pragma once

#include <curl/curl.h>

#include <string>
#include <type_traits>

#include "base/platform.h"

namespace lzk {

struct CurlApi {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  bool ok = false;  // loaded, every function found, initialised
};

inline const CurlApi& curl_api() {
  static const CurlApi api = [] {
    CurlApi a;
    std::string why;
    static const platform::Module m = platform::Module::load(platform::system_library_name("curl", 4), why);
    if (!m.loaded()) return a;
    auto sym = [](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m.symbol(name));
      return fn != nullptr;
    };
    a.ok = sym(a.global_init, "curl_global_init") && sym(a.easy_init, "curl_easy_init") &&
           sym(a.easy_cleanup, "curl_easy_cleanup") && sym(a.easy_reset, "curl_easy_reset") &&
           sym(a.easy_setopt, "curl_easy_setopt") && sym(a.easy_perform, "curl_easy_perform") &&
           sym(a.easy_getinfo, "curl_easy_getinfo") && sym(a.slist_append, "curl_slist_append") &&
           sym(a.slist_free_all, "curl_slist_free_all");
    if (a.ok) a.global_init(CURL_GLOBAL_DEFAULT);
    return a;
  }();
  return api;
}

}  // namespace lzk
