#pragma once
// Failures are values: a Result carries either the value or the member-facing
// message, already worded in the language that was current when it failed.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zdl {

struct Fail {
  std::string msg;
};
inline Fail fail(std::string msg) { return Fail{std::move(msg)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T v) : v_(std::move(v)) {}
  Result(Fail f) : v_(std::move(f)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).msg; }

 private:
  std::variant<T, Fail> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Fail f) : err_(std::move(f.msg)) {}
  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *err_; }

 private:
  std::optional<std::string> err_;
};

using Status = Result<void>;

}  // namespace zdl
