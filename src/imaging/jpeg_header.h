#pragma once
// What a JPEG's segments say before its pixels: the orientation its EXIF
// segment records and the size of its frame, read without a decoder.
#include <optional>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"

namespace pelura {

// The orientation (1 to 8) a JPEG's EXIF segment records; 1 when none.
int jpeg_exif_orientation(const ImageBytes& jpeg);

// The frame's size as shown, turned when the orientation is a quarter turn;
// nothing when the segments before the frame header are malformed.
std::optional<ImageSize> jpeg_shown_size(const ImageBytes& jpeg);

}  // namespace pelura
