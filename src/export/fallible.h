#pragma once
// The value of a builder that may refuse its records.

#include <optional>
#include <string>
#include <utility>

namespace tessavolta {

// A value, or the text of why there is none.
template <class T>
class Fallible {
 public:
  Fallible(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Fallible failure(std::string error) {
    Fallible f;
    f.error_ = std::move(error);
    return f;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const T& operator*() const { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Fallible() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace tessavolta
