#pragma once
// Null on success, else the error text behind a fixed prefix.
#include <optional>
#include <string>

#include "core/command_result.h"

namespace pelura {

inline CommandResult null_or_prefixed_error(const std::optional<std::string>& error, const char* prefix) {
  if (error) return CommandResult::error(prefix + *error);
  return CommandResult::null();
}

}  // namespace pelura
