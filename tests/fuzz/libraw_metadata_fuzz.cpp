// A RAW header as LibRaw reads it: the record's texts and the stored size.
#include "fuzz_input.h"
#include "imaging/file_metadata.h"
#include "imaging/raw_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const ImageBytes bytes = fuzz::bytes_of(data, size);
  if (auto read = read_libraw_metadata(bytes)) {
    clean_metadata_texts(*read);
    (void)file_metadata_json(*read).dump();  // throws on invalid UTF-8
  }
  (void)raw_image_size(bytes, false);
  return 0;
}
