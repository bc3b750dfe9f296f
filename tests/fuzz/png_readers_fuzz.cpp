// PNG through the host's readers: the chunk scan and frame of png_frame,
// the strict and the lenient decoders.
#include "fuzz_input.h"
#include "imaging/pixel_frame.h"
#include "imaging/png_codec.h"
#include "imaging/png_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  if (auto frame = png_pixel_frame(bytes, ScreenBox{512, 512, true}); frame && !pixel_frame_size(*frame)) std::abort();
  (void)decode_png(data, size, 1024);
  auto lenient = decode_png_lenient(data, size, 1024, 1 << 20);
  if (lenient && lenient->pixels.size() != std::size_t(lenient->width) * lenient->height * 4) std::abort();
  return 0;
}
