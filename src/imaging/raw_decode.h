#pragma once
// Camera RAW development through LibRaw: demosaiced, white-balanced, sRGB,
// 8 bits per channel, already turned by the camera's orientation.
#include "imaging/image_bytes.h"
#include "imaging/raster.h"

namespace pelura {

RasterOutcome develop_raw(const ImageBytes& file_bytes);

// Width and height after orientation (or as stored, when not oriented), read
// from the file's header only.
bool raw_image_size(const ImageBytes& file_bytes, std::uint32_t& width, std::uint32_t& height, bool oriented = true);

}  // namespace pelura
