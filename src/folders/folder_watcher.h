#pragma once
// A polling folder watcher: metadata snapshots compared every interval on the
// watcher's own thread, changes handed to a callback.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/result.h"
#include "folders/watch_notice.h"

namespace pelura {

namespace detail {
struct WatcherShared;
}

class FolderWatcher {
 public:
  explicit FolderWatcher(WatchHandler handler, std::chrono::milliseconds interval = WATCH_POLL_INTERVAL);
  // Stops polling; see stop().
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Takes the first snapshot on the calling thread and starts the polling
  // thread. A path whose own metadata can't be read is reported once through
  // the handler and not watched; that still succeeds. Fails only when the
  // thread can't be started. Call once.
  Status watch(const std::string& path, bool recursive);

  // Tells the polling thread to end and returns at once, never waiting for a
  // poll or a handler call under way; at most that one call may still run
  // after stop() returns. Whatever the handler uses must outlive it.
  void stop();

  // Ready once the polling thread has ended (at once if none was started).
  std::shared_future<void> finished() const { return finished_; }

 private:
  void finish_without_thread();

  std::shared_ptr<detail::WatcherShared> shared_;
  std::shared_future<void> finished_;
  std::chrono::milliseconds interval_;
  bool thread_started_ = false;
  bool finished_set_ = false;
};

}  // namespace pelura
