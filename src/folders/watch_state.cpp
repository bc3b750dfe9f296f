/*
 * Drops watchers from the per-window map under its mutex and, at shutdown, waits for their threads
 * with the mutex released.
 */
#include "folders/watch_state.h"

#include <future>
#include <vector>

namespace pelura {

bool is_current_watch(const WatchState& state, const std::string& label, std::uint64_t id) {
  auto it = state.entries.find(label);
  return it != state.entries.end() && it->second.id == id;
}

void stop_watching_window(WatchState& state, const std::string& label) {
  std::lock_guard lock(state.mutex);
  state.entries.erase(label);
}

bool stop_all_watchers(WatchState& state, std::chrono::milliseconds grace) {
  std::vector<std::shared_future<void>> ends;
  {
    std::lock_guard lock(state.mutex);
    // Taken before clear() destroys the watchers; the futures stay usable without them.
    for (auto& [label, entry] : state.entries) ends.push_back(entry.watcher->finished());
    state.entries.clear();
  }
  auto deadline = std::chrono::steady_clock::now() + grace;
  bool all_ended = true;
  // The deadline is shared: if the first thread takes 1500 of 2000 ms, 500 remain for the rest.
  // Waiting comes left of && so that a late thread doesn't skip the others.
  for (auto& end : ends) all_ended = end.wait_until(deadline) == std::future_status::ready && all_ended;
  return all_ended;
}

}  // namespace pelura
