#pragma once
// A value or the error text of the operation that failed to make it.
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

namespace pelura {

// The error side, spelled out at the return so that a text is never taken
// for a value.
struct Failure {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T>, "Result holds values");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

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
  const std::string& error() const& { return std::get<1>(state_); }
  std::string&& error() && { return std::get<1>(std::move(state_)); }

  // The failure as it is, for passing on as another Result's error.
  Failure failure() const& { return Failure{error()}; }
  Failure failure() && { return Failure{std::get<1>(std::move(state_))}; }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)) {}

  static Result ok() { return Result(); }
  static Result fail(std::string text) { return Result(Failure{std::move(text)}); }

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }

  const std::string& error() const& { return error_.value(); }
  std::string&& error() && { return std::move(error_).value(); }
  Failure failure() const& { return Failure{error()}; }
  Failure failure() && { return Failure{std::move(error_).value()}; }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

}  // namespace pelura
