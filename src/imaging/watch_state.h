#pragma once
// Folder watchers by window label, one per window.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pelura {

class FolderWatcher;

struct WatchEntry {
  std::string path;
  bool recursive = false;
  std::shared_ptr<FolderWatcher> watcher;
};

struct WatchState {
  std::mutex mutex;
  std::map<std::string, WatchEntry> entries;
};

}  // namespace pelura
