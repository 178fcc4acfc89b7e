/*
 * Changes the process-wide environment and later undoes it, so overlapping objects for one name
 * must end in reverse order.
 */
#include "support/environment.h"

#include <cstdlib>

namespace tessavolta::testing {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change, which may invalidate getenv's pointer.
  if (const char* old = ::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  // An old value that was empty is set again, not unset.
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace tessavolta::testing
