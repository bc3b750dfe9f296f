// A RAW file developed whole, as the viewer shows it: LibRaw's unpacking and
// demosaicing on what its header parse let through.
#include "fuzz_input.h"
#include "imaging/raw_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  // Work grows with the stated size, not faults.
  auto stated = raw_image_size(bytes);
  if (!stated || std::uint64_t(stated->width) * stated->height > (1u << 22)) return 0;
  (void)develop_raw(bytes);
  return 0;
}
