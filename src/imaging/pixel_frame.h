#pragma once
// A picture's decoded pixels as the page draws them without a decoder of its
// own: RGBA rows, top to bottom, upright, opaque, then a 16-byte trailer of
// the width and height (little-endian) and the mark "PLFRAME1". The page
// turns them into a bitmap in one copy, where a JPEG of the same picture
// would wait for the page's thread to load and decode it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"

namespace pelura {

inline constexpr std::size_t PIXEL_FRAME_TRAILER = 16;

// Appends the trailer to `rgba`, which holds width x height RGBA pixels.
void finish_pixel_frame(ImageBytes& rgba, std::uint32_t width, std::uint32_t height);

// The picture's size when `bytes` are a whole pixel frame; nothing otherwise.
std::optional<ImageSize> pixel_frame_size(const ImageBytes& bytes);

// The width x height RGBA pixels of `rgba` turned as EXIF orientation
// `orientation` (1 to 8) says, in a new buffer with room for the trailer;
// `width` and `height` become the turned picture's. Any other orientation
// leaves the pixels as they are.
ImageBytes orient_rgba(const ImageBytes& rgba, std::uint32_t& width, std::uint32_t& height, int orientation);

}  // namespace pelura
