// HEIC through libheif and the host's threaded HEVC decoder: the primary
// image as RGB rows and as YCbCr planes, and a covering thumbnail.
#include "fuzz_input.h"
#include "imaging/heif_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  HeifReader reader;
  if (!reader.open(bytes)) return 0;
  if (reader.width() > 4096 || reader.height() > 4096) return 0;  // work, not faults
  if (auto picture = reader.decode_primary())
    if (picture->stride < std::size_t(picture->width) * 3) std::abort();
  (void)reader.decode_primary_ycc420();
  (void)reader.decode_thumbnail_covering(1);
  return 0;
}
