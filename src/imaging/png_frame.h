#pragma once
// A PNG the page would draw as it is, handed over as a pixel frame
// (imaging/pixel_frame.h) instead: an opaque still picture whose colours
// need no management, no larger than the box it is shown in.
#include <optional>

#include "imaging/image_bytes.h"
#include "imaging/screen_copy.h"

namespace pelura {

// The frame of `png` for `box`; nothing when the file is anything but a
// clean, opaque, still PNG without a colour profile (an alpha channel or a
// transparent colour, an animation, an ICC profile, a gamma or primaries
// other than sRGB's, a damaged or cut-off stream), or when it is larger
// than the box: the page then takes the file's own bytes.
std::optional<ImageBytes> png_pixel_frame(const ImageBytes& png, ScreenBox box);

}  // namespace pelura
