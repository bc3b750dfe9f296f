// The pixel size of an SVG document, through librsvg or the root element.
#include "fuzz_input.h"
#include "imaging/svg_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto found = pelura::svg_pixel_size(pelura::fuzz::bytes_of(data, size));
  if (found && (found->width == 0 || found->height == 0)) std::abort();
  return 0;
}
