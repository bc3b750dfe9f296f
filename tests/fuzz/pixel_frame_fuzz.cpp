// Pixel frame trailers, and turning the RGBA rows of a small picture whose
// size and orientation the first bytes give.
#include "fuzz_input.h"
#include "imaging/pixel_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  if (auto frame = pixel_frame_size(bytes))
    if (std::uint64_t(frame->width) * frame->height * 4 + PIXEL_FRAME_TRAILER != bytes.size()) std::abort();
  if (size < 3) return 0;
  std::uint32_t width = 1 + data[0] % 16, height = 1 + data[1] % 16;
  const int orientation = data[2] % 10;
  ImageBytes rgba(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size() && 3 + i < size; ++i) rgba[i] = data[3 + i];
  ImageBytes turned = orient_rgba(rgba, width, height, orientation);
  if (turned.size() != rgba.size()) std::abort();
  return 0;
}
