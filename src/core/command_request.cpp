/*
 * Turns failures around a command into text: an unknown name, or whatever a body threw, copied out
 * before the exception object is gone.
 */
#include "core/command_request.h"

#include <exception>

namespace pelura {

std::string unknown_command_text(const std::string& command) { return "Command " + command + " not found"; }

std::optional<std::string> thrown_text(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return unexpected_failure_text();
  }
  return std::nullopt;
}

}  // namespace pelura
