// Setting an environment variable from a test, the same way on every system
// the tests run on (Windows builds run under Wine).
#ifndef VELMORA_TESTS_ENVIRONMENT_H_
#define VELMORA_TESTS_ENVIRONMENT_H_

#include <stdlib.h>

namespace velmora {

inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

}  // namespace velmora

#endif  // VELMORA_TESTS_ENVIRONMENT_H_
