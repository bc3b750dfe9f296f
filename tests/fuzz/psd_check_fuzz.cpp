// The PSD section lengths checked against the file.
#include "fuzz_input.h"
#include "imaging/psd_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)pelura::check_psd_length(pelura::fuzz::bytes_of(data, size));
  return 0;
}
