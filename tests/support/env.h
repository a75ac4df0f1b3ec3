// Setting and clearing an environment variable for the code under test, the
// same way on Linux and on Windows (which has no setenv).
#pragma once

#include <cstdlib>
#include <string>

namespace lzk::test {

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes the variable
#else
  ::unsetenv(name);
#endif
}

}  // namespace lzk::test
