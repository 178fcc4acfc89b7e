#pragma once
// Environment variables set for one test.

#include <optional>
#include <string>

namespace tessavolta::testing {

// Sets (or, with nothing, unsets) an environment variable for the lifetime
// of the object and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tessavolta::testing
