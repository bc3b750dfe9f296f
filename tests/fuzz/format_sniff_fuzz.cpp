// Content signatures, and the BMP header widening done before ImageMagick
// reads a BMP.
#include "fuzz_input.h"
#include "imaging/formats/families.h"
#include "imaging/formats/format_table.h"
#include "imaging/formats/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  ImageBytes bytes = fuzz::bytes_of(data, size);
  (void)sniff_raster_coder(bytes);
  const std::size_t before = bytes.size();
  formats::widen_bmp_52_byte_header(bytes);
  if (bytes.size() != before && bytes.size() != before + 4) std::abort();
  return 0;
}
