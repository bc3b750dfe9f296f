#pragma once
// A value or the failure of the operation that failed to make it: its text,
// its kind and the system's error number behind it, if any.
//
//   Result<Raster> decode(...) {
//     if (bad) return Failure{"text"};
//     return raster;
//   }
//
// Status (Result<void>) is the answer of an operation that only can fail.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error_kind.h"

namespace pelura {

// The error side, spelled out at the return so that a text is never taken
// for a value. Failure{"text"} is a failure of kind `other`.
struct Failure {
  std::string text;
  ErrorKind kind = ErrorKind::other;
  int os_error = 0;  // errno, where the system gave one
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T>, "Result holds values");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  static Result ok(T value) { return Result(std::move(value)); }
  static Result fail(std::string text) { return Result(Failure{std::move(text)}); }

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Only on success / only on failure; the other throws std::bad_variant_access.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const& { return std::get<1>(state_).text; }
  std::string&& error() && { return std::move(std::get<1>(state_).text); }
  ErrorKind kind() const { return std::get<1>(state_).kind; }

  // The failure as it is, for passing on as another Result's error.
  const Failure& failure() const& { return std::get<1>(state_); }
  Failure failure() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure)) {}

  static Result ok() { return Result(); }
  static Result fail(std::string text) { return Result(Failure{std::move(text)}); }

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  const std::string& error() const& { return error_.value().text; }
  std::string&& error() && { return std::move(error_.value().text); }
  ErrorKind kind() const { return error_.value().kind; }
  const Failure& failure() const& { return error_.value(); }
  Failure failure() && { return std::move(error_).value(); }

 private:
  std::optional<Failure> error_;
};

using Status = Result<void>;

}  // namespace pelura
