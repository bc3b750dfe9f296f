#include "folders/directory_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "folders/watcher_shared.h"
#include "platform/os_error.h"

namespace pelura {
namespace detail {

struct DirectoryWatchShared : WatcherShared {
  std::promise<void> set_up;
  std::atomic<WatchMethodKind> method{WatchMethodKind::None};
  std::atomic<std::size_t> notified_folders{0};
};

}  // namespace detail

namespace {

using detail::DirectoryWatchShared;
using detail::watch_event_path;

constexpr std::uint32_t EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
// Folders below the watched one: never through a link.
constexpr std::uint32_t SUBFOLDER_EVENTS = EVENTS | IN_ONLYDIR | IN_DONT_FOLLOW;

const char* const LIMIT_REACHED = "inotify watch limit reached";

// File systems whose changes made elsewhere never reach inotify.
const char* remote_file_system(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return nullptr;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: return "nfs";
    case 0x517B: return "smb";
    case 0xFF534D42: return "cifs";
    case 0xFE534D42: return "smb2";
    case 0x65735546: return "fuse";
    case 0x01021997: return "9p";
    case 0x5346414F: return "afs";
    case 0x73757245: return "coda";
    case 0x00C36400: return "ceph";
    case 0x564C: return "ncp";
  }
  return nullptr;
}

const char* entry_type_name(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "File";
  if (S_ISREG(st.st_mode)) return "File";
  if (S_ISDIR(st.st_mode)) return "Folder";
  if (S_ISLNK(st.st_mode)) return "Link";
  return "Other";
}

const char* dirent_type_name(unsigned char type) {
  switch (type) {
    case DT_DIR: return "Folder";
    case DT_LNK: return "Link";
    case DT_REG: return "File";
    default: return "Other";
  }
}

std::string child_of(const std::string& rel, const std::string& name) {
  if (name.empty()) return rel;
  return rel.empty() ? name : rel + '/' + name;
}

bool under(const std::string& rel, const std::string& folder) {
  return rel == folder ||
         (rel.size() > folder.size() && rel.compare(0, folder.size(), folder) == 0 && rel[folder.size()] == '/');
}

// Ended: stopped. Gone: the watched path itself went away.
enum class Outcome { Running, Poll, Ended, Gone };

// The inotify watches of one watched path: the path itself and, when
// recursive, every real folder below it, found again as folders come and go.
class NotificationWatch {
 public:
  // `root_stat` is the watched path's metadata, read before the watch began.
  NotificationWatch(DirectoryWatchShared& shared, std::string root, const struct stat& root_stat, bool recursive,
                    std::size_t max_folders)
      : shared_(shared),
        root_(std::move(root)),
        root_is_folder_(S_ISDIR(root_stat.st_mode)),
        root_dev_(root_stat.st_dev),
        root_ino_(root_stat.st_ino),
        recursive_(recursive),
        max_folders_(max_folders) {}
  ~NotificationWatch() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Running once every folder is watched; Poll with `reason` when
  // notification can't serve. With `report`, what the path holds is reported
  // as created.
  Outcome set_up(std::string& reason, bool report) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      reason = "inotify unavailable: " + os_error_text(errno);
      return Outcome::Poll;
    }
    std::vector<WatchNotice> found;
    Outcome outcome = add_tree("", report, found);
    if (outcome == Outcome::Poll) reason = LIMIT_REACHED;
    if (outcome == Outcome::Running && rel_by_wd_.empty()) {
      reason = "inotify could not watch the folder: " + root_error_;
      outcome = Outcome::Poll;
    }
    for (auto& notice : found) shared_.deliver(notice);
    return outcome;
  }

  std::size_t folders() const { return rel_by_wd_.size(); }

  // Reports changes until stopped (Ended), until the watched path goes away
  // (Gone) or until a new folder can't be watched (Poll, with `reason`).
  // Every `check` it makes sure the path still names the watched folder:
  // when a folder above is renamed or replaced, no event says so.
  Outcome run(std::string& reason, std::chrono::milliseconds check) {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{fd_, POLLIN, 0}, {shared_.wake_fd, POLLIN, 0}};
    auto next_check = std::chrono::steady_clock::now() + check;
    while (!shared_.stopped.load()) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_check - std::chrono::steady_clock::now());
      int ready = ::poll(fds, shared_.wake_fd >= 0 ? 2 : 1, std::max<int>(0, static_cast<int>(wait.count()) + 1));
      if (ready < 0 && errno != EINTR) return Outcome::Ended;
      if (shared_.stopped.load()) break;
      if (std::chrono::steady_clock::now() >= next_check) {
        next_check = std::chrono::steady_clock::now() + check;
        if (!path_still_watched()) {
          shared_.deliver(WatchEvent{WatchEventKind::Remove, root_is_folder_ ? "Folder" : "File", {root_}});
          return Outcome::Gone;
        }
      }
      if (ready <= 0) continue;
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::vector<const inotify_event*> events;
      for (ssize_t at = 0; at < n;) {
        auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back(ev);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
      std::vector<WatchNotice> notices;
      Outcome outcome = handle(events, notices);
      for (auto& notice : notices)
        if (!shared_.deliver(notice)) return Outcome::Ended;
      shared_.notified_folders = rel_by_wd_.size();
      if (outcome == Outcome::Poll) {
        reason = LIMIT_REACHED;
        return outcome;
      }
      if (outcome == Outcome::Ended || outcome == Outcome::Gone) return outcome;
    }
    return Outcome::Ended;
  }

 private:
  std::string full_path(const std::string& rel) const { return watch_event_path(root_, rel); }

  bool path_still_watched() const {
    struct stat st {};
    return ::stat(root_.c_str(), &st) == 0 && st.st_dev == root_dev_ && st.st_ino == root_ino_;
  }

  // Watches `rel` and, when recursive, the real folders below it. With
  // `report`, entries found inside are reported as created: they may have
  // appeared before the folder's own watch began.
  Outcome add_tree(const std::string& rel, bool report, std::vector<WatchNotice>& found) {
    if (shared_.stopped.load()) return Outcome::Ended;
    if (rel_by_wd_.size() >= max_folders_) return Outcome::Poll;
    std::string path = full_path(rel);
    int wd = ::inotify_add_watch(fd_, path.c_str(), rel.empty() ? EVENTS : SUBFOLDER_EVENTS);
    if (wd < 0) {
      int error = errno;
      if (error == ENOSPC) return Outcome::Poll;
      // Gone again, or replaced by something that isn't a folder.
      if (error == ENOENT || error == ENOTDIR || error == ELOOP) return Outcome::Running;
      // The poller reports the watched path's own failure, if it has one.
      if (rel.empty()) {
        root_error_ = os_error_text(error);
        return Outcome::Running;
      }
      found.push_back(WatchError{os_error_text(error), {path}});
      return Outcome::Running;
    }
    auto known = rel_by_wd_.find(wd);
    if (known != rel_by_wd_.end() && known->second != rel) wd_by_rel_.erase(known->second);
    rel_by_wd_[wd] = rel;
    wd_by_rel_[rel] = wd;
    if (!recursive_ && !rel.empty()) return Outcome::Running;

    int dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (rel.empty() ? 0 : O_NOFOLLOW));
    if (dir_fd < 0) return Outcome::Running;  // the watched path is a file, or the folder just went
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
      ::close(dir_fd);
      return Outcome::Running;
    }
    Outcome outcome = Outcome::Running;
    std::vector<std::string> subfolders;
    while (dirent* d = ::readdir(dir)) {
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      std::string child = child_of(rel, name);
      if (report) found.push_back(WatchEvent{WatchEventKind::Create, dirent_type_name(type), {full_path(child)}});
      if (recursive_ && type == DT_DIR) subfolders.push_back(std::move(child));
    }
    ::closedir(dir);
    for (const auto& child : subfolders) {
      outcome = add_tree(child, report, found);
      if (outcome != Outcome::Running) break;
    }
    return outcome;
  }

  // Stops watching `rel` and everything below it.
  void drop_tree(const std::string& rel) {
    for (auto it = wd_by_rel_.begin(); it != wd_by_rel_.end();) {
      if (under(it->first, rel)) {
        ::inotify_rm_watch(fd_, it->second);
        rel_by_wd_.erase(it->second);
        it = wd_by_rel_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void forget(int wd) {
    auto it = rel_by_wd_.find(wd);
    if (it == rel_by_wd_.end()) return;
    auto by_rel = wd_by_rel_.find(it->second);
    if (by_rel != wd_by_rel_.end() && by_rel->second == wd) wd_by_rel_.erase(by_rel);
    rel_by_wd_.erase(it);
  }

  Outcome handle(const std::vector<const inotify_event*>& events, std::vector<WatchNotice>& out) {
    // One batch from the kernel: a new file's writes and attribute changes
    // are part of its creation, and repeats are reported once.
    std::set<std::string> created, seen;
    auto push = [&](WatchEventKind kind, const char* detail, std::vector<std::string> paths) {
      std::string key = std::to_string(static_cast<int>(kind)) + detail;
      for (auto& p : paths) key += '\0' + p;
      if (!seen.insert(key).second) return;
      out.push_back(WatchEvent{kind, detail, std::move(paths)});
    };
    Outcome outcome = Outcome::Running;
    auto watch_new = [&](const std::string& rel, bool report) {
      if (outcome != Outcome::Running) return;
      std::vector<WatchNotice> found;
      outcome = add_tree(rel, report, found);
      for (auto& notice : found) {
        if (auto* ev = std::get_if<WatchEvent>(&notice)) push(ev->kind, ev->detail.c_str(), ev->paths);
        else out.push_back(std::move(notice));
      }
    };

    for (std::size_t i = 0; i < events.size(); ++i) {
      const inotify_event* ev = events[i];
      if (ev->mask & IN_Q_OVERFLOW) {
        // Events were lost: tell the window, and watch any folder missed meanwhile.
        push(WatchEventKind::Other, "", {root_});
        if (recursive_) watch_new("", false);
        continue;
      }
      auto known = rel_by_wd_.find(ev->wd);
      if (known == rel_by_wd_.end()) continue;
      const std::string rel = known->second;
      if (ev->mask & IN_IGNORED) {
        forget(ev->wd);
        if (rel.empty()) return Outcome::Gone;
        continue;
      }
      bool is_folder = ev->mask & IN_ISDIR;
      if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // A folder below is reported by its parent; the watched path itself
        // is watched again once something of that name is back.
        if (rel.empty()) {
          push(WatchEventKind::Remove, root_is_folder_ ? "Folder" : "File", {root_});
          drop_tree("");
          return Outcome::Gone;
        }
        continue;
      }
      std::string child = child_of(rel, ev->len ? std::string(ev->name) : std::string());
      std::string path = full_path(child);
      if (ev->mask & IN_CREATE) {
        push(WatchEventKind::Create, is_folder ? "Folder" : entry_type_name(path), {path});
        created.insert(path);
        if (is_folder && recursive_) watch_new(child, true);
      } else if (ev->mask & IN_MOVED_FROM) {
        if (is_folder) drop_tree(child);
        const inotify_event* next = i + 1 < events.size() ? events[i + 1] : nullptr;
        auto to = next && (next->mask & IN_MOVED_TO) && next->cookie == ev->cookie ? rel_by_wd_.find(next->wd)
                                                                                   : rel_by_wd_.end();
        if (to != rel_by_wd_.end()) {
          std::string to_child = child_of(to->second, next->len ? std::string(next->name) : std::string());
          push(WatchEventKind::Modify, "Rename", {path, full_path(to_child)});
          created.insert(full_path(to_child));
          if (is_folder && recursive_) watch_new(to_child, false);
          ++i;
        } else {
          push(WatchEventKind::Remove, "MovedOut", {path});
        }
      } else if (ev->mask & IN_MOVED_TO) {
        push(WatchEventKind::Create, "MovedIn", {path});
        created.insert(path);
        if (is_folder && recursive_) watch_new(child, false);
      } else if (ev->mask & IN_DELETE) {
        push(WatchEventKind::Remove, is_folder ? "Folder" : "File", {path});
        if (is_folder) drop_tree(child);
      } else if (ev->mask & IN_CLOSE_WRITE) {
        if (!created.count(path)) push(WatchEventKind::Modify, "Data", {path});
      } else if (ev->mask & IN_ATTRIB) {
        if (!created.count(path)) push(WatchEventKind::Modify, "Metadata", {path});
      }
    }
    return outcome;
  }

  DirectoryWatchShared& shared_;
  std::string root_;
  bool root_is_folder_;
  dev_t root_dev_;
  ino_t root_ino_;
  bool recursive_;
  std::string root_error_;
  std::size_t max_folders_;
  int fd_ = -1;
  std::unordered_map<int, std::string> rel_by_wd_;
  std::unordered_map<std::string, int> wd_by_rel_;
};

std::string polling_description(std::chrono::milliseconds interval, const std::string& reason) {
  return "polling every " + std::to_string(interval.count()) + " ms (" + reason + ")";
}

// The nearest folder above `path` that exists, lexically; "." for a
// relative path with none.
std::string existing_parent(std::string path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash == 0 ? 1 : slash);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
    if (path == "/") return path;
  }
}

// Waits until something exists at `path` again (true) or the watch is
// stopped (false). inotify on the nearest existing parent wakes it early;
// the path is looked at every `interval` in any case.
bool wait_for_return(DirectoryWatchShared& shared, const std::string& path, std::chrono::milliseconds interval) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  auto exists = [&] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  };
  bool back = false;
  int wd = -1;
  while (!shared.stopped.load()) {
    if (exists()) {
      back = true;
      break;
    }
    if (fd >= 0) {
      if (wd >= 0) ::inotify_rm_watch(fd, wd);
      wd = ::inotify_add_watch(fd, existing_parent(path).c_str(),
                               IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
      // Made between the look and the watch.
      if (exists()) {
        back = true;
        break;
      }
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {shared.wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(interval.count())) > 0 && (fds[0].revents & POLLIN)) {
      alignas(inotify_event) char buffer[4096];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    }
  }
  if (fd >= 0) ::close(fd);
  return back && !shared.stopped.load();
}

// The watcher's thread: notification where it can serve, else the poller.
// When the watched path goes away, it waits for the path to be made again,
// reports what it holds then, and watches it as before.
void run_watch(DirectoryWatchShared& shared, const std::string& path, bool recursive,
               const DirectoryWatchOptions& options) {
  bool set_up = false;
  auto announce = [&](WatchMethodKind kind, std::string description) {
    shared.method = kind;
    shared.deliver(WatchMethod{std::move(description)});
    if (!set_up) shared.set_up.set_value();
    set_up = true;
  };
  auto finish = [&] {
    if (!set_up) shared.set_up.set_value();
    set_up = true;
  };

  if (options.before_set_up) options.before_set_up();
  if (shared.stopped.load()) return finish();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    shared.deliver(WatchError{os_error_text(errno), {path}});
    return finish();
  }

  for (bool returned = false;; returned = true) {
    // What a path that came back holds is reported once, by whichever method takes it.
    bool contents_reported = !returned;
    if (returned) {
      shared.method = WatchMethodKind::None;
      shared.deliver(WatchMethod{"waiting for the path to be made again"});
      if (!wait_for_return(shared, path, options.poll_interval)) return finish();
      if (::stat(path.c_str(), &st) != 0) continue;  // gone again at once
      if (!shared.deliver(WatchEvent{WatchEventKind::Create, S_ISDIR(st.st_mode) ? "Folder" : "File", {path}}))
        return finish();
    }

    std::string reason;
    if (!options.notification_available) reason = "inotify unavailable";
    else if (const char* fs = remote_file_system(path))
      reason = std::string("file system without change notification: ") + fs;

    if (reason.empty()) {
      NotificationWatch watch(shared, path, st, recursive, options.max_notified_folders);
      Outcome outcome = watch.set_up(reason, returned);
      if (outcome == Outcome::Ended) return finish();
      if (outcome == Outcome::Running) {
        contents_reported = true;
        shared.notified_folders = watch.folders();
        std::string folders = std::to_string(watch.folders()) + (watch.folders() == 1 ? " folder" : " folders");
        announce(WatchMethodKind::Notification, "inotify (" + folders + (recursive ? ", recursive)" : ")"));
        outcome = watch.run(reason, options.poll_interval);
        shared.notified_folders = 0;
        if (outcome == Outcome::Ended) return finish();
        if (outcome == Outcome::Gone) continue;
      }
      shared.notified_folders = 0;
    }
    if (shared.stopped.load()) return finish();

    FolderSnapshot first = take_folder_snapshot(path, recursive, &shared.stopped);
    if (shared.stopped.load()) return finish();
    // Gone since it was watched, before the poller began: wait for it.
    if (set_up && first.path_failed()) continue;
    if (!contents_reported) {
      for (const auto& entry : first.entries)
        if (!entry.name.empty())
          shared.deliver(WatchEvent{
              WatchEventKind::Create, snapshot_entry_type_name(entry.type), {watch_event_path(path, entry.name)}});
    }
    if (!detail::report_first_snapshot(shared, path, first)) return finish();
    announce(WatchMethodKind::Polling, polling_description(options.poll_interval, reason));
    // The poller follows the path through its absence by itself.
    detail::poll_until_stopped(shared, path, recursive, options.poll_interval, std::move(first));
    return;
  }
}

}  // namespace

DirectoryWatcher::DirectoryWatcher(WatchHandler handler, DirectoryWatchOptions options)
    : shared_(std::make_shared<detail::DirectoryWatchShared>()), options_(options) {
  shared_->handler = std::move(handler);
  ready_ = shared_->set_up.get_future().share();
  finished_ = shared_->done.get_future().share();
}

DirectoryWatcher::~DirectoryWatcher() {
  stop();
  if (!thread_started_) {
    shared_->set_up.set_value();
    shared_->done.set_value();
  }
}

void DirectoryWatcher::stop() { shared_->stop(); }

Status DirectoryWatcher::start(const std::string& path, bool recursive) {
  try {
    std::thread watcher([shared = shared_, path, recursive, options = options_] {
      try {
        run_watch(*shared, path, recursive, options);
      } catch (const std::exception&) {
        // Out of memory or the like: the watch ends.
        try {
          shared->set_up.set_value();
        } catch (const std::future_error&) {
        }
      }
      shared->method = WatchMethodKind::None;
      shared->done.set_value();
    });
    // Never joined: stopping must not wait for the set-up, a poll or a handler call.
    watcher.detach();
    thread_started_ = true;
  } catch (const std::system_error& e) {
    return Failure{e.what()};
  }
  return {};
}

WatchMethodKind DirectoryWatcher::method() const { return shared_->method.load(); }

std::size_t DirectoryWatcher::notified_folders() const { return shared_->notified_folders.load(); }

}  // namespace pelura
