#pragma once
// State shared by the commands from start-up to exit.
#include "folders/watch_state.h"

namespace pelura {

struct AppState {
  WatchState watch;
};

}  // namespace pelura
