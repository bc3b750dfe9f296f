#pragma once
// Small previews for the thumbnail strip and the recent items: SVG sources
// as they are, everything else as a JPEG whose longer side fits max_size.
#include <cstdint>
#include <string>
#include <utility>

#include "imaging/image_bytes.h"

namespace pelura {

struct ThumbnailImage {
  ImageBytes bytes;
  std::string mime;  // "image/jpeg" or "image/svg+xml"
};

// The size to scale to: the longer side becomes max_size, the other keeps the
// proportion (at least 1). Never enlarges; max_size 0 means no bound.
std::pair<std::uint32_t, std::uint32_t> thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::uint32_t max_size);

// By the extension's format (imaging/formats/); the caller has checked
// that the extension is supported. Failures of the
// Illustrator and ICNS paths also write their reason to standard output.
Result<ThumbnailImage> create_thumbnail(const std::string& path, std::uint32_t max_size);

}  // namespace pelura
