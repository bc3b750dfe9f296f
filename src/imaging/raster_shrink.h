#pragma once
// Whole-factor box reduction: the cheap first step of making a thumbnail or
// a screen copy from a large decoded picture, before the resize to the exact size.
#include <cstddef>
#include <cstdint>

#include "imaging/image_size.h"
#include "imaging/raster.h"

namespace pelura {

// The largest whole factor that still leaves at least target_width x
// target_height; 1 when no reduction fits.
std::uint32_t shrink_factor(std::uint32_t width, std::uint32_t height, std::uint32_t target_width,
                            std::uint32_t target_height);

// Each output pixel is the mean of a factor x factor block; blocks cut off at
// the right and bottom edges average the pixels they hold. The output is
// ceil(width / factor) x ceil(height / factor), rows without padding.
Raster box_shrink(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                  std::uint32_t channels, std::uint32_t factor);

// The picture resampled to target_width x target_height (each no larger than
// the picture's), each output pixel the mean of the source area it covers,
// partly covered pixels by their share. Rows without padding.
Raster area_resize(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                   std::uint32_t channels, std::uint32_t target_width, std::uint32_t target_height);

// A screen copy's pixels: shrunk by `factor`, then resampled to `target`
// when still larger than it.
Raster screen_raster(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                     std::uint32_t channels, std::uint32_t factor, ImageSize target);

}  // namespace pelura
