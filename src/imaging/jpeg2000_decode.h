#pragma once
// JPEG 2000 (JP2 file or bare codestream) from memory through OpenJPEG.
#include <cstddef>
#include <cstdint>

#include "imaging/raster.h"

namespace pelura {

// Decodes to 8 bits per channel with the file's 1 to 4 components; a side
// larger than max_side fails before any pixels are decoded.
Result<Raster> decode_jpeg2000(const std::uint8_t* data, std::size_t size, std::uint32_t max_side);

}  // namespace pelura
