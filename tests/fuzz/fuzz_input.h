#pragma once
// What the harnesses share: the input as a file's bytes, and the check that
// a text made from them is valid UTF-8.
#include <cstdint>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "platform/utf8_text.h"

namespace pelura::fuzz {

inline ImageBytes bytes_of(const std::uint8_t* data, std::size_t size) { return ImageBytes(data, data + size); }

// For readers that take a path: the input written to a file of this process's
// own, named `stem`.`extension`, and that file's path.
inline std::string file_holding(const std::uint8_t* data, std::size_t size, const char* stem, const char* extension) {
  std::string path = "/tmp/" + std::string(stem) + "-" + std::to_string(::getpid()) + "." + extension;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

inline void require_utf8(const std::string& text, const char* what) {
  if (is_valid_utf8(text)) return;
  std::fprintf(stderr, "invalid UTF-8 in %s\n", what);
  std::abort();
}

inline void require_utf8(const std::optional<std::string>& text, const char* what) {
  if (text) require_utf8(*text, what);
}

}  // namespace pelura::fuzz
