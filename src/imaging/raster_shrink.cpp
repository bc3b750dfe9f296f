/*
 * Reduces 8-bit pictures by averaging, with any channel count and a source stride that may include
 * padding. screen_raster runs the two stages in order: box_shrink averages whole blocks with
 * integer sums, then area_resize weighs partly covered pixels to reach the exact size. area_resize
 * works from spans, computed once per axis, and hands an unchanged size back to box_shrink as a
 * plain copy.
 */
#include "imaging/raster_shrink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pelura {

std::uint32_t shrink_factor(std::uint32_t width, std::uint32_t height, std::uint32_t target_width,
                            std::uint32_t target_height) {
  if (target_width == 0 || target_height == 0) return 1;
  // The smaller ratio wins so that neither side falls below its target: 4000 x 3000 for 1000 x 500
  // gives min(4, 6) = 4, and so 1000 x 750.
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
  // Copies row by row because the source stride may be wider than the packed output row.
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
      // The last block can be narrower: with width 10 and factor 4 there are 3 output columns, and
      // the third covers min(10, 12) - 8 = 2 pixels. Dividing by the full block would darken the
      // edge.
      const std::uint32_t cols = std::min(width, (ox + 1) * factor) - ox * factor;
      const std::uint64_t count = std::uint64_t(rows) * cols;
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::size_t i = std::size_t(ox) * channels + c;
        // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2,
        // where plain division would give 1.
        dst[i] = std::uint8_t((sums[i] + count / 2) / count);
      }
    }
  }
  return out;
}

namespace {

// The source pixels an output pixel of a from -> to resampling covers, and
// the share of the output each one gives.
struct Span {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Needs 1 <= to <= from. For 5 -> 2 the step is 2.5: the first span starts at 0 with weights 0.4,
// 0.4, 0.2 and the second at 2 with 0.2, 0.4, 0.4, so pixel 2 is split between them. The weights
// of a span add up to 1, apart from rounding.
std::vector<Span> spans(std::uint32_t from, std::uint32_t to) {
  std::vector<Span> out(to);
  const double step = double(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    const double a = i * step, b = std::min(double(from), (i + 1) * step);
    const auto first = std::uint32_t(a);
    // The small subtraction stops a rounding error just above a whole number from pulling in one
    // more pixel with almost no weight. The max keeps at least one pixel in the span.
    const auto end = std::min(from, std::max(first + 1, std::uint32_t(std::ceil(b - 1e-9))));
    out[i].first = first;
    for (std::uint32_t j = first; j < end; ++j)
      out[i].weights.push_back(float((std::min(b, j + 1.0) - std::max(a, double(j))) / step));
  }
  return out;
}

}  // namespace

Raster area_resize(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                   std::uint32_t channels, std::uint32_t target_width, std::uint32_t target_height) {
  // This only ever reduces: a target above the source is cut to the source's size, and a target of
  // 0 becomes 1, which also keeps spans from dividing by zero.
  target_width = std::clamp<std::uint32_t>(target_width, 1, std::max<std::uint32_t>(1, width));
  target_height = std::clamp<std::uint32_t>(target_height, 1, std::max<std::uint32_t>(1, height));
  if (target_width == width && target_height == height) return box_shrink(pixels, stride, width, height, channels, 1);
  const std::vector<Span> columns = spans(width, target_width), rows = spans(height, target_height);
  Raster out;
  out.width = target_width;
  out.height = target_height;
  out.channels = channels;
  const std::size_t out_row = std::size_t(target_width) * channels;
  out.pixels.resize(out_row * target_height);
  std::vector<float> across(out_row), sum(out_row);
  std::int64_t across_row = -1;
  for (std::uint32_t oy = 0; oy < target_height; ++oy) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const Span& down = rows[oy];
    for (std::size_t k = 0; k < down.weights.size(); ++k) {
      const std::uint32_t y = down.first + std::uint32_t(k);
      // Adjacent output rows can share the source row on their border, so the last row resampled
      // across is kept and reused. Source rows are visited in ascending order, which makes one
      // cached row enough; -1 matches no row.
      if (across_row != y) {
        const std::uint8_t* row = pixels + std::size_t(y) * stride;
        for (std::uint32_t ox = 0; ox < target_width; ++ox) {
          const Span& span = columns[ox];
          float* dst = &across[std::size_t(ox) * channels];
          for (std::uint32_t c = 0; c < channels; ++c) dst[c] = 0;
          const std::uint8_t* p = row + std::size_t(span.first) * channels;
          for (float w : span.weights) {
            for (std::uint32_t c = 0; c < channels; ++c) dst[c] += w * p[c];
            p += channels;
          }
        }
        across_row = y;
      }
      const float w = down.weights[k];
      for (std::size_t i = 0; i < out_row; ++i) sum[i] += w * across[i];
    }
    std::uint8_t* dst = &out.pixels[oy * out_row];
    // Adding 0.5 rounds to nearest. The clamp matters because float weights can add up to slightly
    // over 1, and converting an out-of-range float to a byte is undefined.
    for (std::size_t i = 0; i < out_row; ++i) dst[i] = std::uint8_t(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

Raster screen_raster(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                     std::uint32_t channels, std::uint32_t factor, ImageSize target) {
  Raster shrunk = box_shrink(pixels, stride, width, height, channels, factor);
  // If just one side is too large, the other keeps its size, as area_resize never enlarges: 1000 x
  // 400 for a target of 800 x 600 becomes 800 x 400.
  if (shrunk.width <= target.width && shrunk.height <= target.height) return shrunk;
  return area_resize(shrunk.pixels.data(), std::size_t(shrunk.width) * channels, shrunk.width, shrunk.height, channels,
                     target.width, target.height);
}

}  // namespace pelura
