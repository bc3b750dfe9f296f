/*
 * Removes a window's entry from the watch state under its mutex.
 */
#include "imaging/watch_state.h"

namespace pelura {

void stop_watching_window(WatchState& state, const std::string& label) {
  std::lock_guard lock(state.mutex);
  state.entries.erase(label);
}

}  // namespace pelura
