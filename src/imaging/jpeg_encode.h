#pragma once
// Pixels straight to a JPEG through libjpeg, read from the caller's rows
// without an intermediate copy.
#include <cstddef>
#include <cstdint>

#include "imaging/image_bytes.h"

namespace pelura {

struct JpegSource {
  const std::uint8_t* pixels = nullptr;  // first row
  std::size_t stride = 0;                // bytes from one row to the next
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 3;  // 3 RGB, 1 grey
};

enum class JpegChroma {
  by_quality,  // full resolution from quality 90 up, as ImageMagick does; else halved both ways
  halved,      // 4:2:0, for sources whose colour is already at half resolution
};

// A non-empty ICC profile is embedded as APP2 segments.
Result<ImageBytes> encode_jpeg(const JpegSource& source, int quality, const ImageBytes& icc_profile = {},
                               JpegChroma chroma = JpegChroma::by_quality);

// Planes of 8-bit full-range BT.601 YCbCr 4:2:0 (the JPEG's own colour
// form), handed to the encoder without a conversion through RGB.
struct JpegYcc420Source {
  const std::uint8_t* y = nullptr;
  const std::uint8_t* cb = nullptr;
  const std::uint8_t* cr = nullptr;
  std::size_t y_stride = 0, cb_stride = 0, cr_stride = 0;
  std::uint32_t width = 0;  // of the luma plane; chroma planes are (width + 1) / 2 wide
  std::uint32_t height = 0;
};

Result<ImageBytes> encode_jpeg_ycc420(const JpegYcc420Source& source, int quality, const ImageBytes& icc_profile = {});

}  // namespace pelura
