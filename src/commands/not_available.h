#pragma once
#include <string>

#include "app/command_result.h"

namespace pelura {

// The answer of a command whose body this build does not have yet.
inline CommandResult not_available(const std::string& command) {
  return CommandResult::error("command " + command + " is not available in this build");
}

}  // namespace pelura
