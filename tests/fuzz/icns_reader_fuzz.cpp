// Icon families: the element table, every complete icon decoded, and the
// largest as the viewer reads it.
#include "fuzz_input.h"
#include "imaging/icns_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  if (auto family = read_icns_family(bytes)) {
    for (const IcnsIconType& icon : complete_icns_icons(*family)) {
      auto raster = decode_icns_icon(*family, icon);
      if (raster && raster->pixels.size() != std::size_t(raster->width) * raster->height * raster->channels)
        std::abort();
    }
  }
  (void)read_largest_icns_icon(bytes, true);
  return 0;
}
