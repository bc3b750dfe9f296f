#pragma once
// Folder watchers by window label, one per window.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "imaging/folder_watcher.h"

namespace pelura {

// The running watcher of one window; dropping the entry stops it.
struct WatchEntry {
  std::string path;  // as the window gave it
  bool recursive = false;
  std::unique_ptr<FolderWatcher> watcher;
};

struct WatchState {
  std::mutex mutex;
  std::map<std::string, WatchEntry> entries;
};

// Drops the label's watcher, if any. Never waits for the watcher's thread, so
// it is safe on the main thread while a poll is reporting.
void stop_watching_window(WatchState& state, const std::string& label);

// For shutdown, once the event loop has ended: drops every watcher and waits,
// up to `grace`, for their threads to end, so none reports through an
// application handle that is about to be destroyed. False if one outlasted it.
bool stop_all_watchers(WatchState& state, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

}  // namespace pelura
