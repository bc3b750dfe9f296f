#pragma once
// A large JPEG photo made small enough for the screen by the JPEG decoder's
// own scaling (in eighths) and resampled to the picture fitted into the
// screen, re-encoded as a JPEG that keeps the photo's orientation and
// colour profile. Fitting a 24 MP photo to a screen needs a
// tenth of its pixels; decoding only those is what makes a photo appear at
// once, and the page decodes the full image only when it is zoomed in.
#include <cstdint>
#include <optional>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"

namespace pelura {

// The device pixels a picture is fitted into: the window, or the screen.
struct ScreenBox {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The asker also takes a JPEG's or a PNG's pixels as a pixel frame (imaging/pixel_frame.h).
  bool pixels = false;
  bool operator==(const ScreenBox&) const = default;
};

// The JPEG quality of every reduced copy: it is drawn at or below its own
// size, so no loss shows; the chroma is halved as in nearly every camera's.
inline constexpr int SCREEN_COPY_QUALITY = 90;

// Eighths of a picture of width x height (as displayed) a copy needs so that
// the picture fitted into `box` never draws more than one copy pixel per
// device pixel: 1 to 8, and 8 (the whole picture) when the box is empty.
std::uint32_t screen_copy_eighths(std::uint32_t width, std::uint32_t height, ScreenBox box);

// The least size (as displayed) a copy of a width x height picture needs for `box`.
ImageSize screen_copy_target(std::uint32_t width, std::uint32_t height, ScreenBox box);

// The picture fitted into `box`, rounded up: the least a copy shrunk by any
// factor needs, where a JPEG's own scaling must round up to eighths. The
// picture's own size when it fits already or the box is empty.
ImageSize screen_fit_size(std::uint32_t width, std::uint32_t height, ScreenBox box);

struct ScreenCopy {
  ImageBytes bytes;  // a JPEG, or a pixel frame when `frame`
  bool frame = false;
  std::uint32_t eighths = 8;            // the decoder's scale
  double scale = 1;                     // the share of the photo's side the copy keeps
  std::uint32_t width = 0, height = 0;  // of the photo, as shown
  bool reduced = true;                  // false for a frame of the whole photo
};

// The copy of `jpeg` for `box`; nothing when the photo is not larger than
// the box needs, or when it is anything but a clean baseline or progressive
// JPEG in grey, RGB or YCbCr (CMYK, a cut-off or damaged stream): the page
// then takes the file's own bytes, as it would without a box. With
// `box.pixels`, a photo without a colour profile comes as a pixel frame,
// turned upright, and one the box shows whole as a frame of its own size;
// one with a profile stays a JPEG for the page to manage.
std::optional<ScreenCopy> jpeg_screen_copy(const ImageBytes& jpeg, ScreenBox box);

}  // namespace pelura
