#pragma once
// The one way the image services read a file: opened without blocking,
// regular files only, refused above a size limit, read whole in one pass and
// checked not to have changed meanwhile. Libraries get these bytes, never
// the path, so nothing they do can hang on a FIFO or stream without end.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "core/host_texts.h"

namespace pelura {

// The largest file read whole: 1 GiB.
inline constexpr std::uint64_t MAX_FILE_BYTES = 1ull << 30;

struct FileSnapshot {
  ImageBytes bytes;
  std::optional<std::uint64_t> modified_ms;  // last-write time of the version read
  int error_number = 0;                      // the open, stat or read failure (errno)
  bool changed = false;                      // the file changed or was truncated during the read
  std::optional<std::uint64_t> too_large;    // the size of a file refused for its size
  std::uint64_t limit = MAX_FILE_BYTES;      // the limit it was read under

  bool ok() const { return error_number == 0 && !changed && !too_large; }
  // The operating system's failure, kFileChanged or the size refusal.
  Failure failure() const;
  std::string error_text() const { return failure().text; }
};

FileSnapshot read_file_snapshot(const std::string& path, std::uint64_t max_bytes = MAX_FILE_BYTES);

// The entry of that name in an open folder, never through a symbolic link.
FileSnapshot read_file_snapshot_at(int dir_fd, const std::string& name, std::uint64_t max_bytes = MAX_FILE_BYTES);

// Last-write time in whole milliseconds since the epoch; none when the
// metadata cannot be read or the time lies before the epoch.
std::optional<std::uint64_t> file_modified_ms(const std::string& path);

}  // namespace pelura
