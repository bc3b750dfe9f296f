#pragma once
// Pixel size of an image from its header, without decoding its pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"

namespace pelura {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Size after orientation, of the first frame; nothing when the extension is
// not supported, the file cannot be read or holds no image. Each format
// measures its own (imaging/formats/): Illustrator files by their page box,
// SVG documents by librsvg, the rest by their own readers or ImageMagick's
// ping, never by decoding.
std::optional<ImageSize> probe_image_size(const std::string& path);

// The size, or the failure kNoImageSize.
Result<ImageSize> get_image_size_blocking(const std::string& path);

}  // namespace pelura
