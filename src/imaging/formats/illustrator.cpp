// Illustrator files: their first page, measured and rendered by poppler.
#include <variant>

#include "imaging/display_decode.h"
#include "imaging/formats/families.h"
#include "imaging/formats/support.h"
#include "imaging/pdf_render.h"
#include "imaging/pixel_budget.h"
#include "core/host_texts.h"

namespace pelura {
namespace formats {
namespace {

// Bytes per pixel of the display work: the renderer's bitmap, the RGBA
// copy, the image and the JPEG.
std::uint64_t pdf_display_bytes_per_pixel() { return 4 + 4 + magick::pixel_bytes() + 4; }

// The page box gives the size; the page is never rendered for it.
std::optional<ImageSize> header(const std::string& path, const std::string&) {
  auto opened = open_pdf_document(path);
  if (!opened) return std::nullopt;
  auto size = pdf_page_pixel_size(*opened, 0, DISPLAY_RENDER_DPI);
  if (!size) return std::nullopt;
  return ImageSize{std::uint32_t(size->width), std::uint32_t(size->height)};
}

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_ai_to_jpeg(path); }

Result<ImageBytes> illustrator_thumbnail(const std::string& path, std::uint32_t max_size) {
  // The renderer's bitmap and the RGBA copy, then the image and its scaled result.
  PixelLease lease;
  auto opened = open_pdf_within_budget(path, THUMBNAIL_RENDER_DPI,
                                       4 + 4 + magick::pixel_bytes() + target_bytes_per_pixel(), lease);
  // poppler renders; the log keeps its fixed "pdfium ..." failure texts.
  if (!opened) return prefixed("pdfium open failed: ", opened.failure());
  auto rendered = render_pdf_page(*opened, 0, THUMBNAIL_RENDER_DPI);
  opened = Failure{};  // closes the document and frees the PDF lock
  if (!rendered) return prefixed("pdfium render failed: ", rendered.failure());
  const RenderedPdfPage& page = *rendered;
  return encode_rgba(page.pixels.data(), std::uint32_t(page.width), std::uint32_t(page.height), max_size);
}

Result<ThumbnailImage> thumbnail(const std::string& path, const std::string&, std::uint32_t max_size) {
  magick::ensure_magick();
  return reported_thumbnail("AI", path, illustrator_thumbnail(path, max_size));
}

// No reader looks into Illustrator files: the record holds the file facts alone.
Result<FileMetadata> metadata(const std::string&, const std::string&) { return FileMetadata{}; }

}  // namespace

const FormatHandlers illustrator = {header, display, thumbnail, metadata};

}  // namespace formats

Result<ImageBytes> convert_ai_to_jpeg(const std::string& path) {
  PixelLease lease;
  auto opened = open_pdf_within_budget(path, DISPLAY_RENDER_DPI, formats::pdf_display_bytes_per_pixel(), lease);
  if (!opened) return std::move(opened).failure();
  auto rendered = render_pdf_page(*opened, 0, DISPLAY_RENDER_DPI);
  opened = Failure{};  // closes the document and frees the PDF lock
  if (!rendered) return std::move(rendered).failure();
  const RenderedPdfPage& page = *rendered;

  auto made =
      magick::wand_from_pixels(page.width, page.height, "RGBA", page.pixels.data(), "none",
                               {kSetPixelColorFailedPrefix, kBlankImageFailedPrefix, kImportPixelsFailedPrefix});
  if (!made) return std::move(made).failure();
  magick::auto_orient(made->get());
  auto out = magick::write_blob(made->get(), "JPEG");
  if (!out) return prefixed(encode_failed_prefix("PDF"), out.failure());
  return out;
}

}  // namespace pelura
