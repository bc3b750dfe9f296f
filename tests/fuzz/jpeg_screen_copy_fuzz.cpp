// The screen copy of a JPEG: libjpeg's decode at a scale, the host's
// orientation and resampling. The first byte picks the box.
#include "fuzz_input.h"
#include "imaging/pixel_frame.h"
#include "imaging/screen_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  const ScreenBox box{std::uint32_t(8 + (pick & 0x3f)), std::uint32_t(8 + (pick >> 2 & 0x1f)), (pick & 0x80) != 0};
  const ImageBytes bytes = fuzz::bytes_of(data + 1, size - 1);
  auto copy = jpeg_screen_copy(bytes, box);
  if (copy && copy->frame && !pixel_frame_size(copy->bytes)) std::abort();
  return 0;
}
