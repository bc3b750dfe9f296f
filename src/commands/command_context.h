#pragma once
#include "core/app_handle.h"
#include "core/command_request.h"
#include "commands/app_state.h"

namespace pelura {

// What a command body runs with: the host and the request it answers.
struct CommandContext {
  AppHandle& app;
  AppState& state;
  const CommandRequest& request;  // the calling window's label among it
};

}  // namespace pelura
