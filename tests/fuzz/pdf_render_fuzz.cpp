// Illustrator (PDF) documents: the first page's size and, when small, its
// rendering copied out of poppler's bitmap. The reader takes a path, so
// each input is written to a file of its own first.
#include <string>

#include "fuzz_input.h"
#include "imaging/pdf_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const std::string path = fuzz::file_holding(data, size, "pelura-pdf-fuzz", "ai");
  auto document = open_pdf_document(path);
  if (!document) return 0;
  auto page = pdf_page_pixel_size(*document, 0, 72);
  if (page && std::uint64_t(page->width) * page->height <= 1 << 20) {
    auto rendered = render_pdf_page(*document, 0, 72);
    if (rendered && rendered->pixels.size() != std::size_t(rendered->width) * rendered->height * 4) std::abort();
  }
  return 0;
}
