#pragma once
// The one answer a command gives: a JSON value, a raw byte body or an error text.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/host_texts.h"

namespace pelura {

// The answer when a command ends by an exception that carries no text.
inline const std::string kUnexpectedFailureText = unexpected_failure_text();

using ByteBuffer = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const ByteBuffer>;

class CommandResult {
 public:
  enum class Kind { Json, Bytes, Error };

  static CommandResult json(Json value) { return CommandResult(Kind::Json, std::move(value), nullptr, {}); }
  static CommandResult null() { return json(Json()); }
  static CommandResult bytes(SharedBytes data) { return CommandResult(Kind::Bytes, Json(), std::move(data), {}); }
  static CommandResult bytes(ByteBuffer data) { return bytes(std::make_shared<const ByteBuffer>(std::move(data))); }
  static CommandResult error(std::string text) { return CommandResult(Kind::Error, Json(), nullptr, std::move(text)); }
  static CommandResult error(Failure failure) { return error(std::move(failure.text)); }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  const Json& value() const { return value_; }
  const SharedBytes& data() const { return data_; }
  const std::string& error_text() const { return error_; }

 private:
  CommandResult(Kind kind, Json value, SharedBytes data, std::string error)
      : kind_(kind), value_(std::move(value)), data_(std::move(data)), error_(std::move(error)) {}

  Kind kind_;
  Json value_;
  SharedBytes data_;
  std::string error_;
};

}  // namespace pelura
