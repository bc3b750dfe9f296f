#pragma once
// Reads a regular file whole and makes sure it did not change during the read,
// so a conversion works on one consistent version of the file.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"

namespace pelura {

inline constexpr const char* FILE_CHANGED_TEXT = "文件在读取过程中被修改";

struct FileSnapshot {
  ImageBytes bytes;
  std::optional<std::uint64_t> modified_ms;  // last-write time of the version read
  int error_number = 0;                      // the open, stat or read failure (errno)
  bool changed = false;                      // the file changed or was truncated during the read

  bool ok() const { return error_number == 0 && !changed; }
  // The operating system's text, or FILE_CHANGED_TEXT.
  std::string error_text() const;
};

FileSnapshot read_file_snapshot(const std::string& path);

// Last-write time in whole milliseconds since the epoch; none when the
// metadata cannot be read or the time lies before the epoch.
std::optional<std::uint64_t> file_modified_ms(const std::string& path);

}  // namespace pelura
