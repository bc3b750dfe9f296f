// Folder listing against `find -type f` on the same tree, and the cost of
// watching large trees: the poller, our inotify watcher and GFileMonitor.
//   folder_bench [work-folder] [watch-seconds]
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "folders/directory_watcher.h"
#include "folders/folder_listing.h"
#include "folders/folder_watcher.h"
#include "imaging/supported_formats.h"

#include <gio/gio.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// With the count below, the listing tree holds 200 * 100 = 20000 files, half of which carry an
// image extension.
constexpr int FOLDERS = 200;
constexpr int FILES_PER_FOLDER = 100;  // half of them images
// Odd, so median() lands on a real middle value: index 3 of 7 sorted times.
constexpr int RUNS = 7;

const char* const IMAGE_EXTS[] = {"jpg", "png", "CR2", "tiff", "webp"};
const char* const OTHER_EXTS[] = {"txt", "xmp", "json", "bak", "mp4"};

// Creates an empty file, or truncates an existing one; the temporary stream closes at the end of
// the statement.
void touch(const fs::path& p) { std::ofstream(p, std::ios::binary); }

void make_listing_tree(const fs::path& root) {
  for (int d = 0; d < FOLDERS; ++d) {
    fs::path folder = root / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < FILES_PER_FOLDER; ++f) {
      // Parity picks the table and f % 5 the entry: f = 0 gives jpg, 1 gives xmp, 6 gives png. As
      // 2 and 5 share no factor, the ten extensions come up equally often, 10 times per folder.
      const char* ext = f % 2 ? OTHER_EXTS[f % 5] : IMAGE_EXTS[f % 5];
      touch(folder / ("file" + std::to_string(f) + "." + ext));
    }
  }
}

// Takes a copy, so the caller's order survives the sort. The vector must not be empty; an even
// count yields the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double time_ms(F&& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User plus system time. With RUSAGE_SELF it sums the threads of the process, so work done on a
// watcher's own thread is counted too.
double cpu_ms(int who) {
  rusage ru{};
  ::getrusage(who, &ru);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and reopens it: a'b becomes 'a'\''b'.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

constexpr int LATENCY_RUNS = 9;

enum class Method { Polling, Inotify, GioMonitor };

const char* method_name(Method m) {
  switch (m) {
    case Method::Polling: return "poller (800 ms)";
    case Method::Inotify: return "inotify watcher (ours)";
    case Method::GioMonitor: return "GFileMonitor per folder";
  }
  return "";
}

struct WatchFigures {
  double setup_ms = 0, idle_percent = 0, delay_ms = 0;
};

// Notices counted, and the time of the last one.
struct Arrivals {
  std::atomic<int> count{0};
  std::atomic<long long> last_ns{0};
  // The time is stored before the count goes up, so a reader that sees the new count also finds a
  // time at least that recent.
  void note() {
    last_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    ++count;
  }
};

// GFileMonitors for every folder of a tree, run by a main loop of their own.
class GioTreeMonitor {
 public:
  // Blocks until the thread has built its loop and added the monitors. The measured set-up time
  // therefore covers that work, and context_ and loop_ are set before the destructor reads them.
  GioTreeMonitor(const fs::path& root, Arrivals& arrivals) : arrivals_(arrivals) {
    std::promise<void> set_up;
    auto done = set_up.get_future();
    thread_ = std::thread([this, root, &set_up] {
      context_ = g_main_context_new();
      // A GFileMonitor delivers its signals to the thread-default context in force when it was
      // created, so this push has to come before the first add().
      g_main_context_push_thread_default(context_);
      loop_ = g_main_loop_new(context_, FALSE);
      // The recursive iterator yields what lies below the root but not the root itself.
      add(root);
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory(ec) && !it->is_symlink(ec)) add(it->path());
      set_up.set_value();
      g_main_loop_run(loop_);
      for (auto* m : monitors_) {
        g_file_monitor_cancel(m);
        g_object_unref(m);
      }
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    done.wait();
  }
  ~GioTreeMonitor() {
    // The quit is queued on the loop's context rather than called from here: a quit that came
    // before g_main_loop_run() had started would be lost, and join() would then wait forever.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

 private:
  // A folder that can't be monitored is skipped silently. On success monitors_ keeps the
  // reference, which the loop thread releases after the loop ends.
  void add(const fs::path& folder) {
    GFile* file = g_file_new_for_path(folder.c_str());
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (!monitor) return;
    g_signal_connect(monitor, "changed", G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer a) {
                       static_cast<Arrivals*>(a)->note();
                     }),
                     &arrivals_);
    monitors_.push_back(monitor);
  }

  Arrivals& arrivals_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<GFileMonitor*> monitors_;
};

// Sets up one method on root, measures CPU use while nothing changes, then creates files in deep
// and times the notices. deep must already exist, since touch() makes no folders.
WatchFigures measure_watch(Method method, const fs::path& root, const fs::path& deep, int idle_seconds) {
  WatchFigures figures;
  Arrivals arrivals;
  auto handler = [&](const pelura::WatchNotice& n) {
    if (pelura::signals_directory_change(n)) arrivals.note();
  };
  std::unique_ptr<pelura::FolderWatcher> poller;
  std::unique_ptr<pelura::DirectoryWatcher> notifier;
  std::unique_ptr<GioTreeMonitor> gio;
  figures.setup_ms = time_ms([&] {
    if (method == Method::Polling) {
      poller = std::make_unique<pelura::FolderWatcher>(handler);
      (void)poller->watch(root.string(), true);
    } else if (method == Method::Inotify) {
      notifier = std::make_unique<pelura::DirectoryWatcher>(handler);
      (void)notifier->start(root.string(), true);
      // The wait is inside the timed block, so set-up runs until the watcher reports itself ready,
      // not just until start() returns.
      notifier->ready().wait();
    } else {
      gio = std::make_unique<GioTreeMonitor>(root, arrivals);
    }
  });
  // Lets work left over from set-up die down before the idle measurement.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  double cpu_before = cpu_ms(RUSAGE_SELF);
  auto wall_before = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  double used_ms = cpu_ms(RUSAGE_SELF) - cpu_before;
  double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_before).count();
  // Share of one core: 50 ms of CPU time over 10000 ms of wall time is 0.5 %.
  figures.idle_percent = 100.0 * used_ms / wall_ms;

  std::vector<double> delays;
  for (int i = 0; i < LATENCY_RUNS; ++i) {
    int before = arrivals.count.load();
    auto made = Clock::now();
    // The method's number is part of the name because the three methods share a tree; a repeated
    // name would truncate an old file instead of creating one.
    touch(deep / ("new" + std::to_string(static_cast<int>(method)) + "-" + std::to_string(i) + ".jpg"));
    // The 200 us steps don't blur the result, as the delay is taken from the time note() stored.
    // The wait gives up after 5 s, and the run then counts as 5000 ms.
    while (arrivals.count.load() == before && Clock::now() - made < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto arrived = Clock::time_point(std::chrono::nanoseconds(arrivals.last_ns.load()));
    delays.push_back(
        arrivals.count.load() == before ? 5000.0 : std::chrono::duration<double, std::milli>(arrived - made).count());
    // Leaves time for further notices about this file, so they aren't taken for the next one. The
    // poller gets 900 ms, longer than its 800 ms interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(method == Method::Polling ? 900 : 300));
  }
  figures.delay_ms = median(delays);
  // The handler refers to the local arrivals, so the watcher has to finish before this function
  // returns. gio needs no such step: it is declared after arrivals, so its destructor joins the
  // thread first.
  if (poller) {
    poller->stop();
    poller->finished().wait();
  }
  if (notifier) {
    notifier->stop();
    notifier->finished().wait();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  int watch_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  // mkdtemp() replaces the X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (base / "pelura-folder-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path work = pattern;

  // Listing.
  fs::path tree = work / "tree";
  make_listing_tree(tree);
  std::string find_command = "find " + shell_quoted(tree.string()) + " -type f > /dev/null";
  std::size_t listed = 0;
  std::vector<double> ours, theirs;
  (void)pelura::list_image_files_blocking(tree.string(), true, pelura::has_supported_extension);  // warm the caches
  if (std::system(find_command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  // The two are timed in turn, so a change in machine load affects both alike. The find figure
  // includes starting a shell and the process.
  for (int i = 0; i < RUNS; ++i) {
    ours.push_back(time_ms([&] {
      listed = pelura::list_image_files_blocking(tree.string(), true, pelura::has_supported_extension).value().size();
    }));
    // The ! is needed because GCC still warns about an ignored result when it is merely cast to
    // void.
    theirs.push_back(time_ms([&] { (void)!std::system(find_command.c_str()); }));
  }
  double ours_ms = median(ours), find_ms = median(theirs);
  std::printf("listing %d files in %d folders, recursive (median of %d runs)\n", FOLDERS * FILES_PER_FOLDER, FOLDERS,
              RUNS);
  std::printf("  list_image_files: %8.2f ms  (%zu images)\n", ours_ms, listed);
  std::printf("  find -type f:     %8.2f ms\n", find_ms);
  std::printf("  ratio:            %8.2f    (goal <= 1.5)\n", ours_ms / find_ms);

  // Watching: the poller, our inotify watcher and GIO's GFileMonitor (one per
  // folder, as it doesn't recurse), each on the same recursive trees.
  for (int files : {10000, 50000}) {
    fs::path watched = work / ("watched" + std::to_string(files));
    int folders = files / 100;
    for (int d = 0; d < folders; ++d) {
      // Twenty folders per group: 10000 files make 100 folders in 5 groups, 50000 make 500 in 25.
      fs::path folder = watched / ("group" + std::to_string(d / 20)) / ("folder" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < 100; ++f) touch(folder / ("img" + std::to_string(f) + ".jpg"));
    }
    // Exists in both trees, as 7 / 20 is 0. It lies two levels below the watched root, so a watch
    // that didn't recurse would miss the new files.
    fs::path deep = watched / "group0" / "folder7";
    std::printf("watching %d files in %d folders, recursive (%d s idle each; delay: median of %d new files)\n", files,
                folders, watch_seconds, LATENCY_RUNS);
    std::printf("  %-28s %12s %14s %10s\n", "method", "set-up ms", "idle % core", "delay ms");
    for (Method method : {Method::Polling, Method::Inotify, Method::GioMonitor}) {
      WatchFigures f = measure_watch(method, watched, deep, watch_seconds);
      std::printf("  %-28s %12.1f %14.3f %10.1f\n", method_name(method), f.setup_ms, f.idle_percent, f.delay_ms);
    }
  }
  std::printf("  goal: idle under 0.5 %% of a core, delay under 300 ms\n");

  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
