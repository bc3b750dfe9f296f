#pragma once
// A polling folder watcher: metadata snapshots compared every interval on the
// watcher's own thread, changes handed to a callback.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"

namespace pelura {

inline constexpr std::chrono::milliseconds WATCH_POLL_INTERVAL{800};

enum class WatchEventKind { Any, Access, Create, Modify, Remove, Other };

struct WatchEvent {
  WatchEventKind kind = WatchEventKind::Any;
  std::string detail;  // finer kind, written in parentheses after Access, Create, Modify and Remove
  std::vector<std::string> paths;
};

struct WatchError {
  std::string message;
  std::vector<std::string> paths;
};

// Which method watches the folder, once it is set up ("inotify, 3 folders",
// "polling every 800 ms (...)").
struct WatchMethod {
  std::string description;
};

using WatchNotice = std::variant<WatchEvent, WatchError, WatchMethod>;
using WatchHandler = std::function<void(const WatchNotice&)>;

const char* watch_event_kind_name(WatchEventKind kind);

// The diagnostic line for a notice about `folder` (the folder as given), with
// its trailing line break.
std::string watch_notice_line(const std::string& folder, const WatchNotice& notice);

// Create, Modify, Remove and Other tell the window; Any, Access, errors and
// the method line are only logged.
bool signals_directory_change(const WatchNotice& notice);

// Writes the notice's line to standard error and calls `emit_changed` when it
// signals a change.
void handle_directory_watch_event(const std::string& folder, const WatchNotice& notice,
                                  const std::function<void()>& emit_changed);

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
