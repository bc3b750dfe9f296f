// Folder listing against `find -type f` on the same tree, and the CPU cost of
// polling a large watched folder.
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
#include <string>
#include <thread>
#include <vector>

#include "imaging/folder_listing.h"
#include "imaging/folder_watcher.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FOLDERS = 200;
constexpr int FILES_PER_FOLDER = 100;  // half of them images
constexpr int WATCHED_FILES = 10000;
constexpr int RUNS = 7;

const char* const IMAGE_EXTS[] = {"jpg", "png", "CR2", "tiff", "webp"};
const char* const OTHER_EXTS[] = {"txt", "xmp", "json", "bak", "mp4"};

void touch(const fs::path& p) { std::ofstream(p, std::ios::binary); }

void make_listing_tree(const fs::path& root) {
  for (int d = 0; d < FOLDERS; ++d) {
    fs::path folder = root / ("folder" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < FILES_PER_FOLDER; ++f) {
      const char* ext = f % 2 ? OTHER_EXTS[f % 5] : IMAGE_EXTS[f % 5];
      touch(folder / ("file" + std::to_string(f) + "." + ext));
    }
  }
}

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

double cpu_ms(int who) {
  rusage ru{};
  ::getrusage(who, &ru);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

double thread_cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// One metadata query per entry and nothing else: the least any poller pays.
void bare_stat_pass(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = ::fdopendir(fd);
  struct stat st {};
  while (dirent* d = ::readdir(dir)) ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW);
  ::closedir(dir);
}

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  int watch_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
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
  pelura::list_image_files_blocking(tree.string(), true);  // warm the caches
  if (std::system(find_command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  for (int i = 0; i < RUNS; ++i) {
    ours.push_back(time_ms([&] { listed = pelura::list_image_files_blocking(tree.string(), true).paths.size(); }));
    theirs.push_back(time_ms([&] { (void)!std::system(find_command.c_str()); }));
  }
  double ours_ms = median(ours), find_ms = median(theirs);
  std::printf("listing %d files in %d folders, recursive (median of %d runs)\n", FOLDERS * FILES_PER_FOLDER, FOLDERS,
              RUNS);
  std::printf("  list_image_files: %8.2f ms  (%zu images)\n", ours_ms, listed);
  std::printf("  find -type f:     %8.2f ms\n", find_ms);
  std::printf("  ratio:            %8.2f    (goal <= 1.5)\n", ours_ms / find_ms);

  // Watching.
  fs::path watched = work / "watched";
  fs::create_directories(watched);
  for (int f = 0; f < WATCHED_FILES; ++f) touch(watched / ("img" + std::to_string(f) + ".jpg"));
  std::atomic<int> notices{0};
  {
    pelura::FolderWatcher watcher([&](const pelura::WatchNotice&) { ++notices; });
    double snapshot_ms = time_ms([&] { watcher.watch(watched.string(), false); });
    double cpu_before = cpu_ms(RUSAGE_SELF);
    auto wall_before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(watch_seconds));
    double used_ms = cpu_ms(RUSAGE_SELF) - cpu_before;
    double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - wall_before).count();
    watcher.stop();
    watcher.finished().wait();
    std::printf("watching %d files, one level, %lld ms interval (%d s measured)\n", WATCHED_FILES,
                static_cast<long long>(pelura::WATCH_POLL_INTERVAL.count()), watch_seconds);
    std::printf("  first snapshot:   %8.2f ms\n", snapshot_ms);
    std::printf("  CPU per minute:   %8.1f ms\n", used_ms * 60000.0 / wall_ms);
    std::printf("  share of a core:  %8.2f %%  (goal < 2%%; %d notices)\n", 100.0 * used_ms / wall_ms, notices.load());
  }

  double interval_ms = static_cast<double>(pelura::WATCH_POLL_INTERVAL.count());
  double bare_before = thread_cpu_ms();
  for (int i = 0; i < RUNS; ++i) bare_stat_pass(watched.string());
  double bare_per_run = (thread_cpu_ms() - bare_before) / RUNS;
  std::printf("  bare readdir + fstatat every interval: %.1f ms CPU per minute, %.2f %% of a core\n",
              bare_per_run * 60000.0 / interval_ms, 100.0 * bare_per_run / interval_ms);

  // The same metadata gathered by find once per interval, for the floor that
  // one metadata query per entry sets on this machine.
  std::string find_meta = "find " + shell_quoted(watched.string()) + " -maxdepth 1 -printf '%y %s %T@ %i\\n' > /dev/null";
  double child_before = cpu_ms(RUSAGE_CHILDREN);
  for (int i = 0; i < RUNS; ++i) (void)!std::system(find_meta.c_str());
  double per_run = (cpu_ms(RUSAGE_CHILDREN) - child_before) / RUNS;
  std::printf("  find -printf of the same metadata every interval: %.1f ms CPU per minute, %.2f %% of a core\n",
              per_run * 60000.0 / interval_ms, 100.0 * per_run / interval_ms);

  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
