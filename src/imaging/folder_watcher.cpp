#include "imaging/folder_watcher.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "imaging/folder_listing.h"
#include "imaging/folder_snapshot.h"

namespace pelura {
namespace {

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

std::string event_path(const std::string& root, const std::string& name) {
  return name.empty() ? root : join_folder_path(root, name);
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

std::string watch_notice_line(const std::string& folder, const WatchNotice& notice) {
  if (const auto* error = std::get_if<WatchError>(&notice)) {
    return "Directory watch error for " + folder + ": WatchError { message: " + quoted(error->message) +
           ", paths: " + quoted_list(error->paths) + " }\n";
  }
  const auto& event = std::get<WatchEvent>(notice);
  std::string kind = watch_event_kind_name(event.kind);
  if (event.kind != WatchEventKind::Any && event.kind != WatchEventKind::Other) kind += "(" + event.detail + ")";
  return "Directory watch event for " + folder + ": kind=" + kind + ", paths=" + quoted_list(event.paths) + "\n";
}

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

struct WatcherShared {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> stopped{false};
  WatchHandler handler;
  std::promise<void> done;

  // False once stopped; a handler's exception never ends the polling thread.
  bool deliver(const WatchNotice& notice) {
    if (stopped.load()) return false;
    try {
      handler(notice);
    } catch (...) {
    }
    return true;
  }
};

}  // namespace detail

using detail::WatcherShared;

namespace {

void poll_loop(const std::shared_ptr<WatcherShared>& shared, const std::string& path, bool recursive,
               std::chrono::milliseconds interval, FolderSnapshot previous);

}  // namespace

FolderWatcher::FolderWatcher(WatchHandler handler, std::chrono::milliseconds interval)
    : shared_(std::make_shared<WatcherShared>()), interval_(interval) {
  shared_->handler = std::move(handler);
  finished_ = shared_->done.get_future().share();
}

FolderWatcher::~FolderWatcher() {
  stop();
  if (!thread_started_) finish_without_thread();
}

void FolderWatcher::finish_without_thread() {
  if (finished_set_) return;
  finished_set_ = true;
  shared_->done.set_value();
}

void FolderWatcher::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
  }
  shared_->wake.notify_all();
}

std::optional<std::string> FolderWatcher::watch(const std::string& path, bool recursive) {
  FolderSnapshot first = take_folder_snapshot(path, recursive);
  for (const auto& failure : first.failures)
    shared_->deliver(WatchError{failure.message, {event_path(path, failure.name)}});
  for (const auto& failure : first.failures) {
    if (failure.name.empty()) {  // not watched
      finish_without_thread();
      return std::nullopt;
    }
  }

  try {
    std::thread poller(
        [shared = shared_, path, recursive, interval = interval_, first = std::move(first)]() mutable {
          poll_loop(shared, path, recursive, interval, std::move(first));
        });
    // Never joined: stopping must not wait for a poll or a handler call.
    poller.detach();
    thread_started_ = true;
  } catch (const std::system_error& e) {
    finish_without_thread();
    return std::string(e.what());
  }
  return std::nullopt;
}

namespace {

void poll_once(WatcherShared& shared, const std::string& path, bool recursive, FolderSnapshot& previous) {
  FolderSnapshot next = take_folder_snapshot(path, recursive, &shared.stopped, previous.entries.size() + 64);
  if (shared.stopped.load()) return;

  // A folder that stays unreadable is reported once, when it becomes so.
  std::set<std::string> was_failing;
  for (const auto& f : previous.failures) was_failing.insert(f.name);
  for (const auto& f : next.failures)
    if (!was_failing.count(f.name) && !shared.deliver(WatchError{f.message, {event_path(path, f.name)}})) return;

  for (auto& change : diff_snapshots(previous, next)) {
    WatchEvent event{kind_of(change.kind), std::move(change.detail), {event_path(path, change.name)}};
    if (!shared.deliver(event)) return;
  }
  previous = std::move(next);
}

void poll_loop(const std::shared_ptr<WatcherShared>& shared, const std::string& path, bool recursive,
               std::chrono::milliseconds interval, FolderSnapshot previous) {
  for (;;) {
    {
      std::unique_lock lock(shared->mutex);
      if (shared->wake.wait_for(lock, interval, [&] { return shared->stopped.load(); })) break;
    }
    try {
      poll_once(*shared, path, recursive, previous);
    } catch (const std::exception&) {
      // Out of memory or the like: try again at the next interval.
    }
  }
  shared->done.set_value();
}

}  // namespace

}  // namespace pelura
