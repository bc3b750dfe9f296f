#pragma once
// Folder watchers by window label, one per window.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "folders/directory_watcher.h"

namespace pelura {

// The running watcher of one window; dropping the entry stops it.
struct WatchEntry {
  std::string path;  // as the window gave it
  bool recursive = false;
  std::unique_ptr<DirectoryWatcher> watcher;
  std::uint64_t id = 0;  // tells a replaced watch from its successor
};

struct WatchState {
  std::mutex mutex;
  std::map<std::string, WatchEntry> entries;
  std::uint64_t last_id = 0;
  DirectoryWatchOptions options;  // for every new watch
};

// True while `id` is the label's watch; call with the mutex held.
bool is_current_watch(const WatchState& state, const std::string& label, std::uint64_t id);

// Drops the label's watcher, if any. Never waits for the watcher's thread, so
// it is safe on the main thread while a poll is reporting.
void stop_watching_window(WatchState& state, const std::string& label);

// For shutdown, once the event loop has ended: drops every watcher and waits,
// up to `grace`, for their threads to end, so none reports through an
// application handle that is about to be destroyed. False if one outlasted it.
bool stop_all_watchers(WatchState& state, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

}  // namespace pelura
