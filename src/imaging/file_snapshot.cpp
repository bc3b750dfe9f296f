/*
 * Turns a path or folder entry into a FileSnapshot holding either the whole content of one version
 * or the reason there is none. Both read functions only open the file; read_open_file then owns
 * the descriptor, checks type and size, reads, and compares the metadata from before and after.
 * Failures travel as fields of the snapshot, which failure() turns into text.
 */
#include "imaging/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

// 1 s and 234567890 ns give 1000 + 234 = 1234. Times before the epoch are turned away first, as
// the unsigned cast would wrap them.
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

// read_open_file sets at most one of the three causes; with none set the Failure is empty.
Failure FileSnapshot::failure() const {
  if (error_number != 0) return os_failure(error_number);
  if (too_large) return Failure{file_too_large_text(*too_large, limit), ErrorKind::too_large};
  if (changed) return failure_of(kFileChanged);
  return Failure{};
}

namespace {

// Reads the open file whole and closes it.
FileSnapshot read_open_file(int fd, std::uint64_t max_bytes) {
  FileSnapshot snap;
  snap.limit = max_bytes;
  if (fd < 0) {
    snap.error_number = errno;
    return snap;
  }
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    // Saved before close, which may overwrite errno.
    snap.error_number = errno;
    ::close(fd);
    return snap;
  }
  if (!S_ISREG(before.st_mode)) {
    snap.error_number = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return snap;
  }
  // Checked before the buffer is sized, so max_bytes also bounds the allocation; a file of exactly
  // max_bytes is accepted.
  if (static_cast<std::uint64_t>(before.st_size) > max_bytes) {
    snap.too_large = static_cast<std::uint64_t>(before.st_size);
    snap.modified_ms = stat_modified_ms(before);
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
    // A read may return less than asked: 10 bytes can arrive as 6 and 4, then the probe above
    // finds the end.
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
  // Catches a rewrite that kept the size, which the byte count can't show.
  if (snap.error_number == 0 && !snap.changed) {
    if (::fstat(fd, &after) != 0) snap.error_number = errno;
    else if (!same_version(before, after)) snap.changed = true;
  }
  ::close(fd);
  // A failed read hands out no partial bytes.
  if (!snap.ok()) {
    snap.bytes.clear();
    snap.bytes.shrink_to_fit();
  }
  snap.modified_ms = stat_modified_ms(before);
  return snap;
}

// O_NONBLOCK: a FIFO must not hang the open; only regular files are read.
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

FileSnapshot read_file_snapshot(const std::string& path, std::uint64_t max_bytes) {
  return read_open_file(::open(path.c_str(), READ_FLAGS), max_bytes);
}

FileSnapshot read_file_snapshot_at(int dir_fd, const std::string& name, std::uint64_t max_bytes) {
  return read_open_file(::openat(dir_fd, name.c_str(), READ_FLAGS | O_NOFOLLOW), max_bytes);
}

std::optional<std::uint64_t> file_modified_ms(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stat_modified_ms(st);
}

}  // namespace pelura
