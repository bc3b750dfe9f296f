/*
 * Answers two questions about a JPEG by walking its marker segments, never touching pixel data.
 * One walker checks every segment length against the buffer and hands each body to a callback,
 * which returns true to stop. The orientation query takes the first EXIF segment and reads its
 * TIFF directory; the size query takes the first frame header, then runs the orientation query in
 * a second walk to decide whether to swap the sides.
 */
#include "imaging/jpeg_header.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace pelura {
namespace {

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

int tiff_orientation(const std::uint8_t* tiff, std::size_t size) {
  if (size < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](std::size_t at) { return little ? std::uint16_t(tiff[at] | (tiff[at + 1] << 8)) : be16(tiff + at); };
  auto u32 = [&](std::size_t at) {
    return little ? std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16)
                  : (std::uint32_t(u16(at)) << 16) | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  const std::size_t ifd = u32(4);
  // The size is at least 8 here, so the subtraction cannot wrap, and the two count bytes are
  // inside the buffer.
  if (ifd > size - 2) return 1;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > size) break;
    if (u16(entry) != 0x0112) continue;
    // A 16-bit value sits in the first two of the four value bytes. Read as 32 bits in a
    // big-endian file, orientation 6 would come out as 393216.
    const std::uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

// Start-of-frame markers: every C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Calls visit(marker, body, body length) for each segment before the scan
// until it returns true; stops quietly at malformed segments.
template <class Visit>
void find_segment(const ImageBytes& jpeg, Visit visit) {
  const std::size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return;
  std::size_t at = 2;
  while (at + 4 <= n && jpeg[at] == 0xff) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xff) {
      ++at;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) return;
    // The length counts its own two bytes but not the marker, so a body has length - 2 bytes.
    const std::size_t length = be16(&jpeg[at + 2]);
    if (length < 2 || at + 2 + length > n) return;
    if (visit(marker, &jpeg[at + 4], length - 2)) return;
    at += 2 + length;
  }
}

}  // namespace

int jpeg_exif_orientation(const ImageBytes& jpeg) {
  int orientation = 1;
  find_segment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t size) {
    if (marker != 0xe1 || size < 8 || !std::equal(body, body + 6, "Exif\0\0")) return false;
    orientation = tiff_orientation(body + 6, size - 6);
    return true;
  });
  return orientation;
}

std::optional<ImageSize> jpeg_shown_size(const ImageBytes& jpeg) {
  std::optional<ImageSize> size;
  find_segment(jpeg, [&](std::uint8_t marker, const std::uint8_t* body, std::size_t length) {
    if (!is_frame_header(marker)) return false;
    // Precision, then the height and the width.
    if (length >= 5) {
      const std::uint32_t height = be16(body + 1), width = be16(body + 3);
      if (width && height) size = ImageSize{width, height};
    }
    return true;
  });
  // Orientations 5 to 8 swap the axes: a 4000x3000 frame with orientation 6 is shown as 3000x4000.
  if (size && jpeg_exif_orientation(jpeg) >= 5) std::swap(size->width, size->height);
  return size;
}

}  // namespace pelura
