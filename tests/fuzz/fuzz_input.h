#pragma once
// What the harnesses share: the input as a file's bytes, and the check that
// a text made from them is valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "platform/utf8_text.h"

namespace pelura::fuzz {

inline ImageBytes bytes_of(const std::uint8_t* data, std::size_t size) { return ImageBytes(data, data + size); }

inline void require_utf8(const std::string& text, const char* what) {
  if (is_valid_utf8(text)) return;
  std::fprintf(stderr, "invalid UTF-8 in %s\n", what);
  std::abort();
}

inline void require_utf8(const std::optional<std::string>& text, const char* what) {
  if (text) require_utf8(*text, what);
}

}  // namespace pelura::fuzz
