#pragma once
// PNG files written chunk by chunk, as editors and cameras lay them out, so
// a test can add, drop or damage any chunk.
#include <algorithm>
#include <cstdint>
#include <string>

namespace pelura::testing {

inline std::uint32_t png_crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::uint32_t png_adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) a = (a + c) % 65521, b = (b + a) % 65521;
  return b << 16 | a;
}

inline std::string png_be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string png_chunk(const std::string& type, const std::string& data, std::uint32_t crc_xor = 0) {
  return png_be32(std::uint32_t(data.size())) + type + data + png_be32(png_crc32(type + data) ^ crc_xor);
}

// A zlib stream of stored blocks: the scanlines travel as they are, so a
// test can damage a filter byte.
inline std::string png_zlib_stored(const std::string& data, std::uint32_t adler_xor = 0) {
  std::string out = "\x78\x01";
  for (std::size_t at = 0; at < data.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    const bool last = at + n >= data.size();
    out += char(last ? 1 : 0);
    out += char(n & 0xff), out += char(n >> 8), out += char(~n & 0xff), out += char((~n >> 8) & 0xff);
    out += data.substr(at, n);
    at += n;
    if (last) break;
  }
  return out + png_be32(png_adler32(data) ^ adler_xor);
}

inline std::string png_ihdr(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
                            int interlace = 0) {
  return png_chunk(
      "IHDR", png_be32(width) + png_be32(height) + char(bit_depth) + char(colour_type) + '\0' + '\0' + char(interlace));
}

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace pelura::testing
