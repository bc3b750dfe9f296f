/*
 * Runs the polling loop on a detached thread that co-owns WatcherShared with the watcher, so the
 * state survives whichever goes first. The `done` promise is fulfilled once, by the thread after
 * its loop or by finish_without_thread when no thread runs.
 */
#include "folders/folder_watcher.h"

#include <system_error>
#include <thread>

#include "folders/folder_snapshot.h"
#include "folders/watcher_shared.h"

namespace pelura {

using detail::WatcherShared;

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
  // watch() and the destructor can both get here, and setting a promise twice throws.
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
    // Captures copies and the shared pointer, never `this`, because the watcher may be destroyed
    // while the thread still runs.
    std::thread poller([shared = shared_, path, recursive, interval = interval_, first = std::move(first)]() mutable {
      detail::poll_until_stopped(*shared, path, recursive, interval, std::move(first));
      shared->done.set_value();
    });
    // Never joined: stopping must not wait for a poll or a handler call.
    poller.detach();
    thread_started_ = true;
  } catch (const std::system_error& e) {
    finish_without_thread();
    return Failure{e.what()};
  }
  return {};
}

}  // namespace pelura
