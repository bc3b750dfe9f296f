#pragma once
// Folder watchers by window label, one per window.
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

}  // namespace pelura
