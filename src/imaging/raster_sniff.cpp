/*
 * Names the coder for a picture from its leading bytes and falls back to the file extension when
 * no signature matches. sniff_raster_coder holds the tests, and the other lookups build on its
 * answer. Separately, widen_bmp_52_byte_header rewrites one BMP header variant in place.
 */
#include "imaging/raster_sniff.h"

#include <cstring>
#include <string>

#include "imaging/image_size.h"

namespace pelura {
namespace {

// The length is passed explicitly because several signatures contain zero bytes, which would end a
// C string early.
bool has(const ImageBytes& b, std::size_t at, const char* text, std::size_t length) {
  return b.size() >= at + length && std::memcmp(b.data() + at, text, length) == 0;
}

std::uint32_t le32(const ImageBytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

void put_le32(ImageBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// "BM" alone is too weak: the info header's size must be one BMP defines.
bool is_bmp(const ImageBytes& b) {
  // The header size sits in bytes 14 to 17, so 18 bytes must exist before le32 reads it.
  if (!has(b, 0, "BM", 2) || b.size() < 18) return false;
  switch (le32(b, 14)) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
  }
}

// An icon directory: reserved 0, type 1, at least one image.
bool is_ico(const ImageBytes& b) {
  // 22 bytes are the 6-byte directory header and one 16-byte entry. Type 2, a cursor, does not
  // match.
  return b.size() >= 6 + 16 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && (b[4] | b[5]) != 0;
}

// An ISO media file whose major brand is one of HEIF's still-image brands.
bool is_heic(const ImageBytes& b) {
  if (!has(b, 4, "ftyp", 4) || b.size() < 12) return false;
  static const char* brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
  for (const char* brand : brands)
    if (has(b, 8, brand, 4)) return true;
  return false;
}

}  // namespace

const char* sniff_raster_coder(const ImageBytes& b) {
  if (has(b, 0, "\xff\xd8\xff", 3)) return "JPEG";
  if (has(b, 0, "\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (has(b, 0, "GIF87a", 6) || has(b, 0, "GIF89a", 6)) return "GIF";
  if (has(b, 0, "RIFF", 4) && has(b, 8, "WEBP", 4)) return "WEBP";
  if (has(b, 0, "II*\0", 4) || has(b, 0, "MM\0*", 4) || has(b, 0, "II+\0", 4) || has(b, 0, "MM\0+", 4))
    return "TIFF";
  if (has(b, 0, "8BPS\0\1", 6) || has(b, 0, "8BPS\0\2", 6)) return "PSD";
  if (is_heic(b)) return "HEIC";
  if (is_bmp(b)) return "BMP";
  if (is_ico(b)) return "ICO";
  return nullptr;
}

// Anything else that sniffs as a picture gives null here, TIFF included, since many camera raw
// files start with a TIFF header themselves.
const char* picture_coder_in_raw(const ImageBytes& b) {
  const char* coder = sniff_raster_coder(b);
  if (coder && (std::strcmp(coder, "JPEG") == 0 || std::strcmp(coder, "PNG") == 0)) return coder;
  return nullptr;
}

void widen_bmp_52_byte_header(ImageBytes& b) {
  constexpr std::size_t header_end = 14 + 52;
  if (!is_bmp(b) || le32(b, 14) != 52 || b.size() < header_end) return;
  const std::uint32_t pixels_at = le32(b, 10);
  // The pixels must start at or after the end of the header, otherwise the inserted bytes would
  // fall inside them.
  if (pixels_at < header_end || pixels_at > b.size() || b.size() - header_end > 0xffffffffu - 8) return;
  // The 56-byte header adds an alpha mask after the three colour masks, and zero means no alpha.
  // Everything behind byte 66 moves by 4, so a pixel offset of 66 becomes 70, and the file size is
  // stored after the insertion. A second call changes nothing, as the header size is then 56.
  b.insert(b.begin() + header_end, 4, 0);
  put_le32(b, 2, std::uint32_t(b.size()));
  put_le32(b, 10, pixels_at + 4);
  put_le32(b, 14, 56);
}

const char* magick_coder_for(const ImageBytes& bytes, std::string_view lower_ext) {
  // Content wins over the name: a PNG saved with a jpg extension is still read as PNG.
  if (const char* sniffed = sniff_raster_coder(bytes)) return sniffed;
  return magick_coder_for_extension(std::string(lower_ext));
}

}  // namespace pelura
