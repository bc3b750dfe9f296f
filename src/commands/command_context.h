#pragma once
#include <string>

#include "core/app_handle.h"
#include "commands/app_state.h"

namespace pelura {

// Host-side parameters of one command request.
struct CommandContext {
  AppHandle& app;
  AppState& state;
  std::string window_label;  // the calling window
};

}  // namespace pelura
