// A RAW file's embedded preview as LibRaw hands it over, and the JPEG
// preview given the RAW's orientation. The reader takes a path, so each
// input is written to a file of its own first.
#include <string>

#include "fuzz_input.h"
#include "imaging/jpeg_header.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const std::string path = fuzz::file_holding(data, size, "pelura-raw-fuzz", "dng");
  auto source = read_raw_thumbnail_source(path);
  if (!source) return 0;
  // Work grows with the preview LibRaw allows (up to 512 MB), not faults.
  if (source->preview == RawThumbnailSource::Preview::rgb &&
      std::uint64_t(source->preview_width) * source->preview_height <= 1 << 24) {
    const std::uint32_t factor = shrink_factor(source->preview_width, source->preview_height, 4, 4);
    (void)box_shrink(source->preview_bytes.data(), std::size_t(source->preview_width) * 3, source->preview_width,
                     source->preview_height, 3, factor);
  }
  if (auto preview = raw_preview_jpeg(path); preview && source->orientation >= 2)
    if (jpeg_exif_orientation(*preview) != source->orientation) std::abort();
  return 0;
}
