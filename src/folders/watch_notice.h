#pragma once
// What a folder watcher reports through its handler, and the diagnostic
// lines and change signals made of it.
#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace pelura {

// How often a polling watch compares snapshots.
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

}  // namespace pelura
