#include "imaging/jpeg_header.h"

#include <algorithm>
#include <cstdint>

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
  if (ifd > size - 2) return 1;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    if (entry > size - 12) break;
    if (u16(entry) != 0x0112) continue;
    const std::uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

// Start-of-frame markers: every C0 to CF but DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

}  // namespace

int jpeg_exif_orientation(const ImageBytes& jpeg) {
  const std::size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return 1;
  std::size_t at = 2;
  while (at + 4 <= n && jpeg[at] == 0xff) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xff) {
      ++at;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) break;
    const std::size_t length = be16(&jpeg[at + 2]);
    if (length < 2 || at + 2 + length > n) break;
    const std::uint8_t* body = &jpeg[at + 4];
    if (marker == 0xe1 && length >= 8 + 6 && std::equal(body, body + 6, "Exif\0\0"))
      return tiff_orientation(body + 6, length - 2 - 6);
    at += 2 + length;
  }
  return 1;
}

std::optional<ImageSize> jpeg_shown_size(const ImageBytes& jpeg) {
  const std::size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= n && jpeg[at] == 0xff) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xff) {
      ++at;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) return std::nullopt;
    const std::size_t length = be16(&jpeg[at + 2]);
    if (length < 2 || at + 2 + length > n) return std::nullopt;
    if (is_frame_header(marker)) {
      if (length < 7) return std::nullopt;
      const std::uint32_t height = be16(&jpeg[at + 5]), width = be16(&jpeg[at + 7]);
      if (width == 0 || height == 0) return std::nullopt;
      const bool turned = jpeg_exif_orientation(jpeg) >= 5;
      return ImageSize{turned ? height : width, turned ? width : height};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace pelura
