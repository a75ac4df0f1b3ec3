// The web edition, built as a module that the lanzhoukit executable loads
// only for --web and the accounts verbs: the HTTP library and its TLS and
// compression libraries stay out of every other start.
#include <iostream>
#include <string>
#include <vector>

#include "web/web_console.h"

// The build this module belongs to; the executable loads only its own build's.
extern "C" __attribute__((visibility("default"))) const char* lzk_module_version() { return LZK_MODULE_VERSION; }

extern "C" __attribute__((visibility("default"))) int lzk_run_web_module(const std::vector<std::string>* args,
                                                                          int accounts) {
  if (accounts) return lzk::run_accounts(*args, std::cin, std::cout, std::cerr);
  return lzk::run_web(*args, std::cout, std::cerr);
}
