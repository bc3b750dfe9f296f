#pragma once
// Decoded 8-bit pixels, rows top to bottom without padding.
#include <cstdint>
#include <string>
#include <vector>

namespace pelura {

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> pixels;
};

// A raster on success, else the underlying reader's text.
struct RasterOutcome {
  Raster raster;
  std::string error;
  bool is_error() const { return !error.empty(); }
};

}  // namespace pelura
