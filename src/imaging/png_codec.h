#pragma once
// PNG in and out through libpng, 8 bits per channel.
#include <cstddef>
#include <cstdint>

#include "imaging/image_bytes.h"
#include "imaging/raster.h"

namespace pelura {

// Decodes keeping the file's own layout (grey, grey+alpha, RGB, RGBA);
// palettes expand to RGB or RGBA. Larger sides than max_side fail.
Result<Raster> decode_png(const std::uint8_t* data, std::size_t size, std::uint32_t max_side);

// As the web view reads PNG: checksum errors (of any chunk and of the
// compressed stream) are ignored, and the rows decoded before the data
// turns bad (a bad filter byte, a stream cut short) are kept, the rest left
// transparent. Always 8-bit RGBA. Fails when no row could be decoded, or a
// side is above max_side or the pixel count above max_pixels.
Result<Raster> decode_png_lenient(const std::uint8_t* data, std::size_t size, std::uint32_t max_side,
                                  std::uint64_t max_pixels);

// Error text on failure; the raster's channel count picks the layout.
Result<ImageBytes> encode_png(const Raster& raster);

}  // namespace pelura
