#include "imaging/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace pelura {
namespace {

std::optional<std::uint64_t> stat_modified_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ino == b.st_ino;
}

}  // namespace

std::string FileSnapshot::error_text() const {
  if (error_number != 0) return os_error_text(error_number);
  if (changed) return FILE_CHANGED_TEXT;
  return {};
}

FileSnapshot read_file_snapshot(const std::string& path) {
  FileSnapshot snap;
  // O_NONBLOCK: a FIFO must not hang the open; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    snap.error_number = errno;
    return snap;
  }
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    snap.error_number = errno;
    ::close(fd);
    return snap;
  }
  if (!S_ISREG(before.st_mode)) {
    snap.error_number = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return snap;
  }
  snap.bytes.resize(static_cast<std::size_t>(before.st_size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == snap.bytes.size()) {
      // One byte more than stat promised means the file grew meanwhile.
      std::uint8_t extra;
      ssize_t n = ::read(fd, &extra, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) snap.changed = true;
      if (n < 0) snap.error_number = errno;
      break;
    }
    ssize_t n = ::read(fd, snap.bytes.data() + filled, snap.bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      snap.error_number = errno;
      break;
    }
    if (n == 0) {
      snap.changed = true;  // truncated while being read
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  struct stat after {};
  if (snap.error_number == 0 && !snap.changed) {
    if (::fstat(fd, &after) != 0)
      snap.error_number = errno;
    else if (!same_version(before, after))
      snap.changed = true;
  }
  ::close(fd);
  if (!snap.ok()) {
    snap.bytes.clear();
    snap.bytes.shrink_to_fit();
  }
  snap.modified_ms = stat_modified_ms(before);
  return snap;
}

std::optional<std::uint64_t> file_modified_ms(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stat_modified_ms(st);
}

}  // namespace pelura
