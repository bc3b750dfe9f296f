#pragma once
// One call of a command from a page, the same value from the scheme handler
// through the router and the dispatcher to the command body.
#include <functional>
#include <optional>
#include <string>

#include "core/command_result.h"
#include "core/json.h"

namespace pelura {

using Responder = std::function<void(CommandResult)>;

struct CommandRequest {
  std::string command;       // e.g. "read_file_bytes", "plugin:window|minimize"
  Json args;                 // the page's arguments, an object
  std::string window_label;  // the calling window; empty when none
  Responder respond;         // called exactly once, on the main thread
};

// The answer to a command no one knows: "Command <name> not found".
std::string unknown_command_text(const std::string& command);

// Runs `body`; the text of what it threw (the unexpected-failure text for a
// non-exception), or none when it returned. Nothing a command does takes the
// process down.
std::optional<std::string> thrown_text(const std::function<void()>& body);

}  // namespace pelura
