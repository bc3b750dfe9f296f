#pragma once
// The one way the image services read a file: opened without blocking,
// regular files only, refused above a size limit, read whole in one pass and
// checked not to have changed meanwhile. Libraries get these bytes, never
// the path, so nothing they do can hang on a FIFO or stream without end.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"

namespace pelura {

inline constexpr const char* FILE_CHANGED_TEXT = "文件在读取过程中被修改";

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
  // The operating system's text, FILE_CHANGED_TEXT or the size refusal.
  std::string error_text() const;
};

FileSnapshot read_file_snapshot(const std::string& path, std::uint64_t max_bytes = MAX_FILE_BYTES);

// The entry of that name in an open folder, never through a symbolic link.
FileSnapshot read_file_snapshot_at(int dir_fd, const std::string& name, std::uint64_t max_bytes = MAX_FILE_BYTES);

// "文件过大: " with the file's size and the limit.
std::string file_too_large_text(std::uint64_t size, std::uint64_t limit);

// Last-write time in whole milliseconds since the epoch; none when the
// metadata cannot be read or the time lies before the epoch.
std::optional<std::uint64_t> file_modified_ms(const std::string& path);

}  // namespace pelura
