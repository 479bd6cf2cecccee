/*
 * Sets an environment variable on construction and puts its earlier state back on destruction.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace test_support {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  had_old_ = old != nullptr;
  // Copied before setenv, which may invalidate the pointer from getenv.
  if (had_old_) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_old_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace test_support
