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

// Error text on failure; the raster's channel count picks the layout.
Result<ImageBytes> encode_png(const Raster& raster);

}  // namespace pelura
