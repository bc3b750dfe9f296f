#include "imaging/raster_shrink.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelura {

std::uint32_t shrink_factor(std::uint32_t width, std::uint32_t height, std::uint32_t target_width,
                            std::uint32_t target_height) {
  if (target_width == 0 || target_height == 0) return 1;
  return std::max<std::uint32_t>(1, std::min(width / target_width, height / target_height));
}

Raster box_shrink(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                  std::uint32_t channels, std::uint32_t factor) {
  factor = std::max<std::uint32_t>(1, factor);
  Raster out;
  out.width = (width + factor - 1) / factor;
  out.height = (height + factor - 1) / factor;
  out.channels = channels;
  const std::size_t out_row = std::size_t(out.width) * channels;
  out.pixels.resize(out_row * out.height);
  if (factor == 1) {
    for (std::uint32_t y = 0; y < height; ++y) std::memcpy(&out.pixels[y * out_row], pixels + y * stride, out_row);
    return out;
  }
  std::vector<std::uint64_t> sums(out_row);
  for (std::uint32_t oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t y0 = oy * factor, y1 = std::min(height, y0 + factor);
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = pixels + std::size_t(y) * stride;
      for (std::uint32_t ox = 0; ox < out.width; ++ox) {
        std::uint64_t* sum = &sums[std::size_t(ox) * channels];
        const std::uint32_t x0 = ox * factor, x1 = std::min(width, x0 + factor);
        const std::uint8_t* p = row + std::size_t(x0) * channels;
        for (std::uint32_t x = x0; x < x1; ++x, p += channels)
          for (std::uint32_t c = 0; c < channels; ++c) sum[c] += p[c];
      }
    }
    std::uint8_t* dst = &out.pixels[oy * out_row];
    const std::uint32_t rows = y1 - y0;
    for (std::uint32_t ox = 0; ox < out.width; ++ox) {
      const std::uint32_t cols = std::min(width, (ox + 1) * factor) - ox * factor;
      const std::uint64_t count = std::uint64_t(rows) * cols;
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::size_t i = std::size_t(ox) * channels + c;
        dst[i] = std::uint8_t((sums[i] + count / 2) / count);
      }
    }
  }
  return out;
}

}  // namespace pelura
