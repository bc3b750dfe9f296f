#pragma once
// The folder watcher of a window: kernel change notification (inotify), or
// the 800 ms poller where notification can't be set up. Everything, the
// set-up included, runs on the watcher's own thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "folders/watch_notice.h"

namespace pelura {

struct DirectoryWatchOptions {
  std::chrono::milliseconds poll_interval = WATCH_POLL_INTERVAL;
  // Folders one notification watch may hold; beyond it the watch polls. The
  // kernel's own limit (fs.inotify.max_user_watches) applies as well.
  std::size_t max_notified_folders = std::numeric_limits<std::size_t>::max();
  // False acts as if notification could not be set up at all.
  bool notification_available = true;
  // Tests: runs first on the watcher's thread.
  std::function<void()> before_set_up;
};

enum class WatchMethodKind { None, Notification, Polling };

namespace detail {
struct DirectoryWatchShared;
}

class DirectoryWatcher {
 public:
  explicit DirectoryWatcher(WatchHandler handler, DirectoryWatchOptions options = {});
  // Stops the watch; see stop().
  ~DirectoryWatcher();
  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  // Starts the watcher's thread and returns at once; the set-up and the first
  // snapshot happen there. A path whose own metadata can't be read is
  // reported once through the handler and not watched. A watched path that
  // goes away later is waited for: once something of that name is back, it
  // is reported as created, with what it holds, and watched again. Fails
  // only when the thread can't be started. Call once.
  Status start(const std::string& path, bool recursive);

  // Tells the thread to end and returns at once, never waiting for the
  // set-up, a poll or a handler call under way; at most that one call may
  // still run after stop() returns. Whatever the handler uses must outlive it.
  void stop();

  // Ready once the watch is set up, or has given up or been stopped.
  std::shared_future<void> ready() const { return ready_; }
  // Ready once the thread has ended (at once if none was started).
  std::shared_future<void> finished() const { return finished_; }

  // Which method runs now (None while the path is gone), and how many
  // folders notification watches.
  WatchMethodKind method() const;
  std::size_t notified_folders() const;

 private:
  std::shared_ptr<detail::DirectoryWatchShared> shared_;
  std::shared_future<void> ready_;
  std::shared_future<void> finished_;
  DirectoryWatchOptions options_;
  bool thread_started_ = false;
};

}  // namespace pelura
