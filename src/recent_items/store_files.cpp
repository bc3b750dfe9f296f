/*
 * Reads whole files, replaces them in one step and builds paths inside the application's data
 * folder. write_file_atomically fills a temporary file beside the target, syncs it and renames it
 * over the target, so a reader opening the path finds the old content or the new, never a part.
 * None means failure from the other two public functions, but success from this one, which returns
 * an error text otherwise.
 */
#include "recent_items/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/data_dirs.h"
#include "platform/os_error.h"

namespace pelura {
namespace fs = std::filesystem;

namespace {

// write may take only part of the text, so the part taken is dropped from the front and the rest
// tried again. On false, errno still holds the cause.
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

// Staying in the same folder lets rename work, as it can't cross file systems. The process id and
// counter keep concurrent writers apart: "/d/a.json" may become "/d/.a.json.tmp-41-0".
fs::path temporary_sibling(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
}

}  // namespace

std::optional<fs::path> store_file_path(std::string_view name) {
  auto folder = app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / std::string(name);
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  // O_NONBLOCK keeps open from hanging on a FIFO without a writer; the S_ISREG test below then
  // refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  // Only a hint: the loop reads to end of file, whatever size fstat gave.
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
  }
  ::close(fd);
  return text;
}

std::optional<std::string> write_file_atomically(const fs::path& path, std::string_view text) {
  const fs::path folder = path.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error_text(ec);

  const fs::path temp = temporary_sibling(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_text(errno);

  // Takes the error by value, because close and unlink may overwrite errno.
  auto fail = [&](int err) -> std::optional<std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_error_text(err);
  };
  if (!write_all(fd, text)) return fail(errno);
  // The data must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  int closed = ::close(fd);
  // Keeps `fail` from closing the same number again, which another thread may have been given by
  // then.
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace pelura
