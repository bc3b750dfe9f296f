#pragma once
// What a watcher's thread shares with its owner (the handler, the stop flag and
// the ways to wake the thread), and the polling loop both watchers run.
// Internal to the watchers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <string>

#include "folders/folder_snapshot.h"
#include "folders/watch_notice.h"

namespace pelura::detail {

struct WatcherShared {
  WatcherShared();
  ~WatcherShared();
  WatcherShared(const WatcherShared&) = delete;
  WatcherShared& operator=(const WatcherShared&) = delete;

  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> stopped{false};
  WatchHandler handler;
  std::promise<void> done;
  int wake_fd = -1;  // an eventfd, readable once stopped, for threads that wait in poll()

  // False once stopped; a handler's exception never ends the watcher's thread.
  bool deliver(const WatchNotice& notice);
  // Sets the flag and wakes the thread; never waits for it.
  void stop();
  // Sleeps up to `interval`; true once stopped.
  bool sleep_for(std::chrono::milliseconds interval);
};

// The path a notice names for `name` relative to the watched `root`.
std::string watch_event_path(const std::string& root, const std::string& name);

// Reports the snapshot's failures; false when the watched path itself failed
// (it is then not watched).
bool report_first_snapshot(WatcherShared& shared, const std::string& path, const FolderSnapshot& first);

// Compares a fresh snapshot with `previous` every `interval` until stopped.
void poll_until_stopped(WatcherShared& shared, const std::string& path, bool recursive,
                        std::chrono::milliseconds interval, FolderSnapshot previous);

}  // namespace pelura::detail
