#pragma once
// Decoded 8-bit pixels, rows top to bottom without padding.
#include <cstdint>
#include <vector>

#include "core/result.h"

namespace pelura {

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> pixels;
};

}  // namespace pelura
