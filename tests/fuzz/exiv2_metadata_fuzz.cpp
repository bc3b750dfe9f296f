// The metadata texts exiv2's reading gives, as the record holds them.
#include "fuzz_input.h"
#include "imaging/file_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  auto read = read_exiv2_metadata(fuzz::bytes_of(data, size));
  if (!read) return 0;
  clean_metadata_texts(*read);
  (void)file_metadata_json(*read).dump();  // throws on invalid UTF-8
  return 0;
}
