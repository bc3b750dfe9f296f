#pragma once
// The libpng transforms that turn every PNG layout into 8-bit RGBA rows,
// as the web view draws them.
#include <png.h>

namespace pelura {

inline void read_as_rgba8(png_structp png, png_infop info) {
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

}  // namespace pelura
