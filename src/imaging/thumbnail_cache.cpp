#include "imaging/thumbnail_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "imaging/file_snapshot.h"
#include "imaging/siphash.h"
#include "imaging/supported_formats.h"
#include "imaging/thumbnail.h"
#include "platform/data_dirs.h"
#include "platform/os_error.h"
#include "platform/utf8_text.h"
#include "core/host_texts.h"

namespace pelura {
namespace fs = std::filesystem;
namespace {

constexpr const char* NO_DATA_FOLDER_TEXT =
    "the application data folder is unknown: neither XDG_DATA_HOME nor HOME is set";

std::uint64_t modified_ms_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_size == b.st_size &&
         a.st_ino == b.st_ino;
}

// An open folder descriptor, closed on every path.
struct FolderFd {
  int fd = -1;
  FolderFd() = default;
  explicit FolderFd(int f) : fd(f) {}
  FolderFd(FolderFd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  FolderFd& operator=(FolderFd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~FolderFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The thumbnail folder itself, never reached through a symbolic link in its
// last component (ELOOP then). A missing folder gives ENOENT.
std::variant<FolderFd, int> open_cache_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return FolderFd(fd);
  int err = errno;
  // With O_DIRECTORY a link is reported as "not a directory"; say what it is.
  struct stat st {};
  if (err == ENOTDIR && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
  return err;
}

// A disk without room for the cache file: the thumbnail is served all the same.
bool out_of_room(int err) { return err == ENOSPC || err == EDQUOT; }

// Creates the folder (and its missing parents) when missing, then opens it.
// With `room_optional`, a disk too full to create it gives no folder (-1).
Result<FolderFd> open_or_create_cache_folder(const fs::path& folder, bool room_optional = false) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec && room_optional && out_of_room(ec.value())) return FolderFd();
  if (ec) return os_failure(ec);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    if (room_optional && out_of_room(errno)) return FolderFd();
    return os_failure(errno);
  }
  auto opened = open_cache_folder(folder);
  if (auto* err = std::get_if<int>(&opened)) return os_failure(*err);
  return std::move(std::get<FolderFd>(opened));
}

// Written under a temporary name in the same folder and renamed into place,
// so a reader never sees a partly written thumbnail. The rename replaces a
// link or file of that name, never what a link points to.
// The errno of a failure, 0 on success.
int write_cache_file(int dir_fd, const std::string& name, const ImageBytes& bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      ::unlinkat(dir_fd, temp.c_str(), 0);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return err;
  }
  return 0;
}

struct CountedFile {
  std::string name;
  std::uint64_t size = 0;
};

// The counted files of the open folder in listing order: regular files
// directly in it, links and everything else left out.
Result<std::vector<CountedFile>> counted_files(int dir_fd) {
  int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) return os_failure(errno);
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(listing_fd);
    return os_failure(err);
  }
  ::rewinddir(dir);
  std::vector<CountedFile> files;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      int err = errno;
      ::closedir(dir);
      if (err != 0) return os_failure(err);
      return files;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed since it was listed
      int err = errno;
      ::closedir(dir);
      return os_failure(err);
    }
    if (S_ISREG(st.st_mode)) files.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size)});
  }
}

Result<ThumbnailCacheUsage> usage_of(int dir_fd) {
  auto files = counted_files(dir_fd);
  if (!files) return std::move(files).failure();
  ThumbnailCacheUsage usage;
  for (const auto& file : *files) {
    usage.bytes += file.size;
    usage.count += 1;
  }
  return usage;
}

Result<ThumbnailCacheStats> stats_answer(const fs::path& folder, Result<ThumbnailCacheUsage> usage) {
  if (!usage) return std::move(usage).failure();
  return ThumbnailCacheStats{*usage, lossy_utf8(folder.string())};
}

}  // namespace

std::uint64_t thumbnail_cache_key(const std::string& path, std::uint32_t max_size, std::uint64_t modified_ms) {
  std::vector<std::uint8_t> input(path.begin(), path.end());
  input.push_back(0xff);
  for (int i = 0; i < 4; ++i) input.push_back(std::uint8_t(max_size >> (8 * i)));
  for (int i = 0; i < 8; ++i) input.push_back(std::uint8_t(modified_ms >> (8 * i)));
  return siphash13(input.data(), input.size());
}

std::string thumbnail_cache_file_name(std::uint64_t key, bool svg_source) {
  return std::to_string(key) + (svg_source ? ".svg" : ".jpg");
}

Result<fs::path> thumbnail_cache_dir() {
  auto data = app_data_dir();
  if (!data) return Failure{NO_DATA_FOLDER_TEXT};
  return *data / "thumbnails";
}

Result<ThumbnailCacheUsage> thumbnail_cache_usage(const fs::path& folder) {
  auto opened = open_cache_folder(folder);
  if (auto* err = std::get_if<int>(&opened)) {
    if (*err == ENOENT) return ThumbnailCacheUsage{};
    return os_failure(*err);
  }
  return usage_of(std::get<FolderFd>(opened).fd);
}

Result<ImageBytes> decode_thumbnail_cached_blocking(const std::string& path, std::uint32_t max_size) {
  auto ext = path_extension(path);
  if (!ext) return failure_of(kNoExtension);
  if (!is_supported_extension(*ext)) return failure_of(kUnsupportedFormat);

  struct stat source {};
  if (::stat(path.c_str(), &source) != 0) return os_failure(errno);
  const std::uint64_t key = thumbnail_cache_key(path, max_size, modified_ms_of(source));

  auto dir = thumbnail_cache_dir();
  if (!dir) return std::move(dir).failure();
  const fs::path& folder = *dir;
  // A folder that is a link is never used: the thumbnail is made and served,
  // nothing is read or written through the link.
  struct stat folder_entry {};
  const bool linked = ::lstat(folder.c_str(), &folder_entry) == 0 && S_ISLNK(folder_entry.st_mode);
  Result<FolderFd> opened = FolderFd();
  if (!linked) opened = open_or_create_cache_folder(folder, true);
  if (!opened) return std::move(opened).failure();
  const int dir_fd = opened->fd;
  const std::string name = thumbnail_cache_file_name(key, *ext == "svg");

  struct stat cached {};
  if (dir_fd >= 0 && ::fstatat(dir_fd, name.c_str(), &cached, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cached.st_mode)) {
    FileSnapshot snap = read_file_snapshot_at(dir_fd, name);
    if (!snap.ok()) return snap.failure();
    return std::move(snap.bytes);
  }

  auto made = create_thumbnail(path, max_size);
  if (!made) return std::move(made).failure();
  if (made->bytes.empty()) return ImageBytes{};
  // A source rewritten while its thumbnail was made is not stored under the
  // old time; the next request makes it again under the new one.
  struct stat after {};
  if (dir_fd >= 0 && ::stat(path.c_str(), &after) == 0 && same_version(source, after))
    if (int err = write_cache_file(dir_fd, name, made->bytes); err != 0 && !out_of_room(err)) return os_failure(err);
  return std::move(made->bytes);
}

Result<ThumbnailCacheStats> get_thumbnail_cache_stats_blocking() {
  auto dir = thumbnail_cache_dir();
  if (!dir) return std::move(dir).failure();
  const fs::path& folder = *dir;
  auto opened = open_or_create_cache_folder(folder);
  if (!opened) return std::move(opened).failure();
  return stats_answer(folder, usage_of(opened->fd));
}

Result<ThumbnailCacheStats> clear_thumbnail_cache_blocking() {
  auto dir = thumbnail_cache_dir();
  if (!dir) return std::move(dir).failure();
  const fs::path& folder = *dir;
  auto opened = open_cache_folder(folder);
  if (auto* err = std::get_if<int>(&opened)) {
    if (*err == ENOENT) return stats_answer(folder, ThumbnailCacheUsage{});
    return os_failure(*err);
  }
  const int dir_fd = std::get<FolderFd>(opened).fd;
  auto files = counted_files(dir_fd);
  if (!files) return std::move(files).failure();
  // Relative to the open folder: a folder swapped for a link meanwhile is not
  // followed, and unlink never removes a folder.
  for (const auto& file : *files) {
    struct stat st {};
    if (::fstatat(dir_fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return os_failure(errno);
    }
    if (!S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dir_fd, file.name.c_str(), 0) != 0 && errno != ENOENT) return os_failure(errno);
  }
  return stats_answer(folder, usage_of(dir_fd));
}

Result<fs::path> prepare_thumbnail_cache_reveal(const std::string& path) {
  auto dir = thumbnail_cache_dir();
  if (!dir) return prefixed(kActionFailedPrefix, std::move(dir).failure());
  const fs::path& folder = *dir;
  if (path != folder.string() && path != lossy_utf8(folder.string()))
    return prefixed(kActionFailedPrefix, failure_of(kNotThumbnailFolder));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return prefixed(kCreateFolderFailedPrefix, os_failure(ec));
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      return prefixed(kCreateFolderFailedPrefix, os_failure(errno));
  }
  return folder;
}

}  // namespace pelura
