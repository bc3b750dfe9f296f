#pragma once
// Renders pages of PDF documents (Illustrator files are PDF) to RGBA pixels.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"
#include "imaging/image_bytes.h"

namespace poppler {
class document;
}

namespace pelura {

inline constexpr float DISPLAY_RENDER_DPI = 144.0f;
inline constexpr float THUMBNAIL_RENDER_DPI = 72.0f;

// The largest page rendered: 67,108,864 pixels (256 MiB of RGBA). Larger
// renders fail with "Failed to allocate bitmap buffer" before any memory is
// taken.
inline constexpr std::uint64_t MAX_RENDER_PIXELS = 1ull << 26;
// Nor is a page rendered with a side above 65,535 pixels, which no image
// coder downstream takes.
inline constexpr std::int32_t MAX_RENDER_SIDE = 65535;

// An open document. The renderer's global state is not thread-safe, so every
// call into it (loading, measuring, rendering, closing) holds the
// process-wide PDF lock; copying pixels out happens outside it.
class PdfDocument {
 public:
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

 private:
  friend Result<PdfDocument> open_pdf_document(const std::string& path);
  friend struct PdfAccess;
  PdfDocument();

  ImageBytes data_;  // the document reads from these bytes; they outlive it
  std::unique_ptr<poppler::document> doc_;
};

struct RenderedPdfPage {
  std::vector<std::uint8_t> pixels;  // RGBA, width * height * 4
  std::int32_t width = 0;
  std::int32_t height = 0;
};

Result<PdfDocument> open_pdf_document(const std::string& path);
Result<RenderedPdfPage> render_pdf_page(PdfDocument& document, int page_index, float dpi);

struct PdfPageSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
// The size render_pdf_page would give, from the page box alone; the same
// page and dimension errors, nothing rendered.
Result<PdfPageSize> pdf_page_pixel_size(PdfDocument& document, int page_index, float dpi);

// round(dpi * points / 72) in float arithmetic, saturated to int32 (NaN gives 0).
std::int32_t pdf_pixel_extent(float dpi, float points);

}  // namespace pelura
