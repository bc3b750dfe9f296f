#pragma once
#include <string>

#include "app/app_handle.h"
#include "app/app_state.h"

namespace pelura {

// Host-side parameters of one command request.
struct CommandContext {
  AppHandle& app;
  AppState& state;
  std::string window_label;  // the calling window
};

}  // namespace pelura
