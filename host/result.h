#pragma once
// Failures are values: a Result carries either the value or the member-facing
// message, already worded in the language that was current when it failed,
// and, when the failure is the service's refusal, the service's error code:
// code branches on the code, never on the worded message.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zdl {

struct Fail {
  std::string msg;
  std::string code;  // the service's error code, "" for a failure of our own
};
inline Fail fail(std::string msg, std::string code = {}) { return Fail{std::move(msg), std::move(code)}; }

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
  const std::string& code() const { return std::get<1>(v_).code; }
  // The failure as it is, to hand on with its message and code.
  const Fail& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Fail> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Fail f) : err_(std::move(f)) {}
  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return err_->msg; }
  const std::string& code() const { return err_->code; }
  const Fail& failure() const { return *err_; }

 private:
  std::optional<Fail> err_;
};

using Status = Result<void>;

}  // namespace zdl
