/*
 * Holds the stop and delivery mechanism of a watcher and the loop that turns snapshots into
 * notices. poll_until_stopped sleeps, then poll_once takes a new snapshot, delivers the
 * differences from the previous one and keeps the new one as the next baseline. The `stopped` flag
 * ends the sleep, cuts a snapshot short and blocks further deliveries.
 */
#include "folders/watcher_shared.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <set>

#include "folders/folder_listing.h"

namespace pelura {
namespace {

WatchEventKind kind_of(SnapshotChangeKind kind) {
  switch (kind) {
    case SnapshotChangeKind::Create: return WatchEventKind::Create;
    case SnapshotChangeKind::Modify: return WatchEventKind::Modify;
    case SnapshotChangeKind::Remove: return WatchEventKind::Remove;
  }
  return WatchEventKind::Other;
}

}  // namespace

namespace detail {

WatcherShared::WatcherShared() : wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WatcherShared::~WatcherShared() {
  if (wake_fd >= 0) ::close(wake_fd);
}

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
    // Under the mutex, the flag can't change between sleep_for's test and its wait, which would
    // lose the wake-up.
    std::lock_guard lock(mutex);
    stopped = true;
  }
  wake.notify_all();
  if (wake_fd >= 0) {
    std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }
}

bool WatcherShared::sleep_for(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex);
  return wake.wait_for(lock, interval, [&] { return stopped.load(); });
}

std::string watch_event_path(const std::string& root, const std::string& name) {
  return name.empty() ? root : join_folder_path(root, name);
}

bool report_first_snapshot(WatcherShared& shared, const std::string& path, const FolderSnapshot& first) {
  bool watched = true;
  for (const auto& failure : first.failures) {
    shared.deliver(WatchError{failure.message, {watch_event_path(path, failure.name)}});
    // Only the empty name, the watched path itself, prevents watching; an unreadable subfolder is
    // just reported.
    if (failure.name.empty()) watched = false;
  }
  return watched;
}

namespace {

void poll_once(WatcherShared& shared, const std::string& path, bool recursive, FolderSnapshot& previous) {
  // The old entry count plus 64 is merely a reservation, sparing regrowth when a few files were
  // added.
  FolderSnapshot next = take_folder_snapshot(path, recursive, &shared.stopped, previous.entries.size() + 64);
  // A stop may have left the snapshot partial, and comparing it would report false removals.
  if (shared.stopped.load()) return;

  // A folder that stays unreadable is reported once, when it becomes so.
  std::set<std::string> was_failing;
  for (const auto& f : previous.failures) was_failing.insert(f.name);
  for (const auto& f : next.failures)
    if (!was_failing.count(f.name) && !shared.deliver(WatchError{f.message, {watch_event_path(path, f.name)}})) return;

  // A watched folder that is made again after it went away.
  if (previous.path_failed() && !next.path_failed() && next.folder &&
      !shared.deliver(WatchEvent{WatchEventKind::Create, "Folder", {path}}))
    return;
  // When the path is gone, `next` has no entries, so the removals of its contents are delivered
  // here, ahead of the folder's own.
  for (auto& change : diff_snapshots(previous, next)) {
    WatchEvent event{kind_of(change.kind), std::move(change.detail), {watch_event_path(path, change.name)}};
    if (!shared.deliver(event)) return;
  }
  // Polling goes on while it is gone, so it is seen when it is back.
  if (!previous.path_failed() && next.path_failed() && previous.folder &&
      !shared.deliver(WatchEvent{WatchEventKind::Remove, "Folder", {path}}))
    return;
  // Reached only after a full delivery; an exception before this keeps the old baseline for the
  // next poll.
  previous = std::move(next);
}

}  // namespace

void poll_until_stopped(WatcherShared& shared, const std::string& path, bool recursive,
                        std::chrono::milliseconds interval, FolderSnapshot previous) {
  while (!shared.sleep_for(interval)) {
    try {
      poll_once(shared, path, recursive, previous);
    } catch (const std::exception&) {
      // Out of memory or the like: try again at the next interval.
    }
  }
}

}  // namespace detail

}  // namespace pelura
