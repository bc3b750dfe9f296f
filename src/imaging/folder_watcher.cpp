/*
 * Watches a folder by comparing each metadata snapshot with the one before and handing the
 * differences to a handler. watch() takes the first snapshot on the caller's thread, then a
 * detached thread alternates between sleep_for and poll_once until stop() is called. FolderWatcher
 * and that thread share one WatcherShared, which holds the handler, the stop flag, the wake-up
 * means and the promise behind finished(). That promise must be fulfilled exactly once, by the
 * thread or, when none was started, by finish_without_thread.
 */
#include "imaging/folder_watcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <system_error>
#include <thread>

#include "imaging/folder_listing.h"
#include "imaging/folder_snapshot.h"
#include "imaging/watcher_shared.h"

namespace pelura {
namespace {

// Backslashes and quotes get a backslash in front: a"b becomes "a\"b".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string quoted_list(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ", ";
    out += quoted(paths[i]);
  }
  out += ']';
  return out;
}

WatchEventKind kind_of(SnapshotChangeKind kind) {
  switch (kind) {
    case SnapshotChangeKind::Create: return WatchEventKind::Create;
    case SnapshotChangeKind::Modify: return WatchEventKind::Modify;
    case SnapshotChangeKind::Remove: return WatchEventKind::Remove;
  }
  return WatchEventKind::Other;
}

}  // namespace

const char* watch_event_kind_name(WatchEventKind kind) {
  switch (kind) {
    case WatchEventKind::Any: return "Any";
    case WatchEventKind::Access: return "Access";
    case WatchEventKind::Create: return "Create";
    case WatchEventKind::Modify: return "Modify";
    case WatchEventKind::Remove: return "Remove";
    case WatchEventKind::Other: return "Other";
  }
  return "Other";
}

// A folder made again at /p gives: Directory watch event for /p: kind=Create(Folder),
// paths=["/p"].
std::string watch_notice_line(const std::string& folder, const WatchNotice& notice) {
  if (const auto* error = std::get_if<WatchError>(&notice)) {
    return "Directory watch error for " + folder + ": WatchError { message: " + quoted(error->message) +
           ", paths: " + quoted_list(error->paths) + " }\n";
  }
  if (const auto* method = std::get_if<WatchMethod>(&notice))
    return "Directory watch for " + folder + ": " + method->description + "\n";
  const auto& event = std::get<WatchEvent>(notice);
  std::string kind = watch_event_kind_name(event.kind);
  if (event.kind != WatchEventKind::Any && event.kind != WatchEventKind::Other) kind += "(" + event.detail + ")";
  return "Directory watch event for " + folder + ": kind=" + kind + ", paths=" + quoted_list(event.paths) + "\n";
}

// For errors and the method line get_if gives null, so the answer is false.
bool signals_directory_change(const WatchNotice& notice) {
  const auto* event = std::get_if<WatchEvent>(&notice);
  return event && event->kind != WatchEventKind::Any && event->kind != WatchEventKind::Access;
}

void handle_directory_watch_event(const std::string& folder, const WatchNotice& notice,
                                  const std::function<void()>& emit_changed) {
  std::string line = watch_notice_line(folder, notice);
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (!signals_directory_change(notice)) return;
  try {
    emit_changed();
  } catch (...) {
    // A failed emission changes nothing for the watcher.
  }
}

namespace detail {

// Non-blocking, so the write in stop() can't hang. A failed eventfd leaves a negative wake_fd,
// which the other methods skip.
WatcherShared::WatcherShared() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WatcherShared::~WatcherShared() {
  if (wake_fd >= 0) ::close(wake_fd);
}

// False means only that the watcher was stopped; a handler that throws still counts as delivered.
// The mutex isn't held during the call, so stop() needn't wait for the handler.
bool WatcherShared::deliver(const WatchNotice& notice) {
  if (stopped.load()) return false;
  try {
    handler(notice);
  } catch (...) {
  }
  return true;
}

void WatcherShared::stop() {
  {
    // Set under the mutex, so the flag can't change between sleep_for's check and its wait;
    // otherwise the notification could be missed and the thread would sleep out the interval.
    std::lock_guard lock(mutex);
    stopped = true;
  }
  wake.notify_all();
  if (wake_fd >= 0) {
    std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }
}

// True when stopped, false when the interval has passed. The predicate is checked before waiting,
// so an earlier stop returns at once, and spurious wake-ups don't end the sleep.
bool WatcherShared::sleep_for(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex);
  return wake.wait_for(lock, interval, [&] { return stopped.load(); });
}

// An empty name stands for the watched path itself.
std::string watch_event_path(const std::string& root, const std::string& name) {
  return name.empty() ? root : join_folder_path(root, name);
}

// Reports every failure, but only one of the path itself makes the answer false; an unreadable
// entry inside doesn't prevent watching.
bool report_first_snapshot(WatcherShared& shared, const std::string& path, const FolderSnapshot& first) {
  bool watched = true;
  for (const auto& failure : first.failures) {
    shared.deliver(WatchError{failure.message, {watch_event_path(path, failure.name)}});
    if (failure.name.empty()) watched = false;
  }
  return watched;
}

namespace {

// A returning folder is announced before its entries and a vanished one after them. Each false
// from deliver ends the poll, since the watcher was stopped.
void poll_once(WatcherShared& shared, const std::string& path, bool recursive, FolderSnapshot& previous) {
  FolderSnapshot next = take_folder_snapshot(path, recursive, &shared.stopped, previous.entries.size() + 64);
  if (shared.stopped.load()) return;

  // A folder that stays unreadable is reported once, when it becomes so.
  std::set<std::string> was_failing;
  // Compared by name alone: a new message for a name still failing stays silent, while one that
  // recovered and fails again is reported again.
  for (const auto& f : previous.failures) was_failing.insert(f.name);
  for (const auto& f : next.failures)
    if (!was_failing.count(f.name) && !shared.deliver(WatchError{f.message, {watch_event_path(path, f.name)}}))
      return;

  // A watched folder that is made again after it went away.
  if (previous.path_failed() && !next.path_failed() && next.folder &&
      !shared.deliver(WatchEvent{WatchEventKind::Create, "Folder", {path}}))
    return;
  for (auto& change : diff_snapshots(previous, next)) {
    WatchEvent event{kind_of(change.kind), std::move(change.detail), {watch_event_path(path, change.name)}};
    if (!shared.deliver(event)) return;
  }
  // Polling goes on while it is gone, so it is seen when it is back.
  if (!previous.path_failed() && next.path_failed() && previous.folder &&
      !shared.deliver(WatchEvent{WatchEventKind::Remove, "Folder", {path}}))
    return;
  // Replaced last, so after an exception the next poll still compares with the old snapshot.
  previous = std::move(next);
}

}  // namespace

void poll_until_stopped(WatcherShared& shared, const std::string& path, bool recursive,
                        std::chrono::milliseconds interval, FolderSnapshot previous) {
  // Sleeps first, because `previous` was only just taken.
  while (!shared.sleep_for(interval)) {
    try {
      poll_once(shared, path, recursive, previous);
    } catch (const std::exception&) {
      // Out of memory or the like: try again at the next interval.
    }
  }
}

}  // namespace detail

using detail::WatcherShared;

FolderWatcher::FolderWatcher(WatchHandler handler, std::chrono::milliseconds interval)
    : shared_(std::make_shared<WatcherShared>()), interval_(interval) {
  shared_->handler = std::move(handler);
  finished_ = shared_->done.get_future().share();
}

// Without a thread nobody else fulfils the promise, and waiters on finished() would get a
// broken-promise error.
FolderWatcher::~FolderWatcher() {
  stop();
  if (!thread_started_) finish_without_thread();
}

// Both watch() and the destructor can come here, and a second set_value would throw.
void FolderWatcher::finish_without_thread() {
  if (finished_set_) return;
  finished_set_ = true;
  shared_->done.set_value();
}

void FolderWatcher::stop() { shared_->stop(); }

Status FolderWatcher::watch(const std::string& path, bool recursive) {
  FolderSnapshot first = take_folder_snapshot(path, recursive);
  if (!detail::report_first_snapshot(*shared_, path, first)) {
    finish_without_thread();
    return {};
  }
  try {
    // The thread holds its own copies and a share of WatcherShared, so it can outlive the
    // FolderWatcher.
    std::thread poller(
        [shared = shared_, path, recursive, interval = interval_, first = std::move(first)]() mutable {
          detail::poll_until_stopped(*shared, path, recursive, interval, std::move(first));
          shared->done.set_value();
        });
    // Never joined: stopping must not wait for a poll or a handler call.
    poller.detach();
    // From here on the promise is the thread's to fulfil.
    thread_started_ = true;
  } catch (const std::system_error& e) {
    finish_without_thread();
    return Failure{e.what()};
  }
  return {};
}

}  // namespace pelura
