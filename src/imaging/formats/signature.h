/*
 * Compares signatures and assembles 32-bit numbers from a file's bytes; has() checks the length
 * itself, while le32 and be32 leave that to the caller.
 */
#pragma once
// Reading the first bytes of a file for its signature.
#include <cstdint>
#include <cstring>

#include "imaging/image_bytes.h"

namespace pelura::formats {

inline bool has(const ImageBytes& b, std::size_t at, const char* text, std::size_t length) {
  return b.size() >= at + length && std::memcmp(b.data() + at, text, length) == 0;
}

// Needs at + 4 <= b.size(). Bytes 28 00 00 00 give 40.
inline std::uint32_t le32(const ImageBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

inline std::uint32_t be32(const ImageBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
         std::uint32_t(b[at + 3]);
}

}  // namespace pelura::formats
