#pragma once
// Takes a command's page arguments by key, one at a time, in the order the
// command declares them. The first failure throws InvalidArgs carrying the
// whole error text the page receives.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/json.h"

namespace pelura {

class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "invalid type: integer `5`, expected a string"
std::string json_type_mismatch(const Json& found, const std::string& expected);

class CommandArgs {
 public:
  CommandArgs(const Json& args, std::string command) : args_(args), command_(std::move(command)) {}

  std::string string(const char* key) const;
  bool boolean(const char* key) const;
  std::uint32_t u32(const char* key) const;
  // Absent and null both give no value.
  std::optional<std::string> optional_string(const char* key) const;
  std::optional<bool> optional_boolean(const char* key) const;
  std::optional<std::uint32_t> optional_u32(const char* key) const;
  // A string naming a file: one holding a NUL is refused, since the system
  // would read it only up to the NUL (a different file, a different extension).
  std::string path(const char* key) const;
  std::optional<std::string> optional_path(const char* key) const;
  // The raw value of a required key, for record readers of their own.
  const Json& required(const char* key) const;

  const std::string& command() const { return command_; }
  // Throws InvalidArgs for `key` with the given detail.
  [[noreturn]] void fail(const char* key, const std::string& detail) const;

 private:
  const Json* find(const char* key) const;

  const Json& args_;
  std::string command_;
};

}  // namespace pelura
