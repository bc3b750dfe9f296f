// JPEG segments read without a decoder, and the orientation rewrite.
#include "fuzz_input.h"
#include "imaging/jpeg_header.h"
#include "imaging/raw_decode.h"

// Aborts unless the orientation read from the input lies in 1 to 8 and a rewrite to 1 or 6, when
// one is made, reads back as that value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  const int orientation = jpeg_exif_orientation(bytes);
  if (orientation < 1 || orientation > 8) std::abort();
  (void)jpeg_shown_size(bytes);
  for (int turn : {1, 6}) {
    auto out = jpeg_with_orientation(bytes, turn);
    if (out && jpeg_exif_orientation(*out) != turn) std::abort();
  }
  return 0;
}
