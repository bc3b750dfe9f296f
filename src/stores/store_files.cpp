/*
 * Finds, reads and replaces the stores' files through POSIX calls. A write fills a new file in the
 * target's folder, syncs and closes it, then renames it over the target. Temporary names carry the
 * writer's process id, which remove_stale_temporaries reads back to find files whose writer has
 * ended, so the name format has to change in both places. Nothing here locks: parallel writers use
 * separate temporaries, and the last rename wins.
 */
#include "stores/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/data_dirs.h"
#include "platform/os_error.h"
#include "core/host_texts.h"

namespace pelura {
namespace fs = std::filesystem;

namespace {

// A write may take only part of the text, so the loop drops the written bytes and goes on. On
// false, errno still holds the error for the caller.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void sync_folder(const fs::path& folder) {
  // Makes the rename itself durable; a file system that cannot sync folders
  // still has the new file complete, so a failure here is not reported.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

constexpr std::string_view kTempMarker = ".tmp-";

// It has to be in the target's folder because rename can't cross file systems. The counter
// separates writes within one process: process 812 starts with ".settings.json.tmp-812-0" if that
// is its first write.
fs::path temporary_sibling(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / ("." + path.filename().string() + std::string(kTempMarker) + std::to_string(::getpid()) +
                               "-" + std::to_string(counter++));
}

}  // namespace

std::optional<fs::path> store_file_path(std::string_view name) {
  auto folder = app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / std::string(name);
}

std::optional<std::string> read_whole_file(const fs::path& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The open descriptor is examined, not the path, so the file that passes is the one that is
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > max_bytes) {  // grew while it was read
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

Status write_file_atomically(const fs::path& path, std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return Failure{store_text_too_large_text(text.size(), max_bytes), ErrorKind::too_large};
  const fs::path folder = path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_failure(ec);

  const fs::path temp = temporary_sibling(path);
  // O_EXCL fails on a name already in use instead of writing into that file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure(errno);

  // `err` is a copy of errno taken before close and unlink can change it.
  auto fail = [&](int err) -> Status {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(err);
  };
  if (!write_all(fd, text)) return fail(errno);
  // Synced before the rename; otherwise a crash could leave the target's name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  // Linux frees the descriptor even when close reports an error, so `fail` must not close it
  // again.
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  return {};
}

int remove_stale_temporaries() {
  auto folder = app_data_dir();
  if (!folder) return 0;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec), end;
  int removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto marker = name.find(kTempMarker);
    if (name.empty() || name[0] != '.' || marker == std::string::npos) continue;
    // "<pid>-<n>" after the marker; a process still running may be writing.
    const char* digits = name.c_str() + marker + kTempMarker.size();
    char* rest = nullptr;
    long pid = std::strtol(digits, &rest, 10);
    // Zero and negative ids are skipped because kill would take them as process groups.
    if (rest == digits || *rest != '-' || pid <= 0) continue;
    // Signal 0 only tests whether the process exists. ESRCH alone shows that it is gone; EPERM
    // means it runs under another user, so the file stays.
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace pelura
