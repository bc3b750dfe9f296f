/*
 * Opens PDFs from an in-memory copy of the file, measures their pages and renders them to tightly
 * packed RGBA. Opening reads the file before taking the process-wide lock and parses it while
 * holding it. Measuring and rendering share load_page and measure_page, so both report the same
 * sizes and the same page errors. Rendering drops the lock before it converts Poppler's pixels, as
 * by then it works on an image of its own.
 */
#include "imaging/pdf_render.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "imaging/file_snapshot.h"
#include "platform/os_error.h"
#include "platform/utf8_text.h"

namespace pelura {
namespace {

// Not recursive: a function that holds this lock must not call another that takes it, nor destroy
// an open PdfDocument.
std::mutex& pdf_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Poppler prints parser complaints to stderr by default; the error texts
// below carry what the caller needs.
void quiet_debug(const std::string&, void*) {}

Failure load_error(const std::string& path, const std::string& reason) {
  return Failure{"Failed to load PDF document " + path + ": " + reason};
}

}  // namespace

struct PdfAccess {
  static poppler::document* doc(PdfDocument& d) { return d.doc_.get(); }
};

PdfDocument::PdfDocument() = default;
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
// A moved-from or never loaded document has nothing to close and skips the lock. Otherwise doc_ is
// closed here, under the lock and before data_, which it reads from, is freed.
PdfDocument::~PdfDocument() {
  if (!doc_) return;
  std::lock_guard lock(pdf_mutex());
  doc_.reset();
}

// At 144 dpi, 612 points give 1224 pixels. NaN is tested first because it fails both comparisons
// and would reach the cast. As a float, 2147483647 rounds up to 2^31, so the >= catches each value
// too large for the cast.
std::int32_t pdf_pixel_extent(float dpi, float points) {
  float v = std::round(dpi * points / 72.0f);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

Result<PdfDocument> open_pdf_document(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Failure{"Failed to canonicalize path: " + os_error_text(errno)};
  std::string canonical(resolved);
  std::free(resolved);
  if (!is_valid_utf8(canonical)) return Failure{"Invalid UTF-8 in path"};

  // Read once into memory so the document cannot change under the renderer.
  FileSnapshot snap = read_file_snapshot(canonical);
  if (snap.error_number != 0) return load_error(path, "File not found or could not be opened");
  if (!snap.ok()) return load_error(path, snap.error_text());
  // The loader takes its length as an int, so a larger file is turned away before the cast below.
  if (snap.bytes.empty() || snap.bytes.size() > INT_MAX) return load_error(path, "File not in PDF format or corrupted");

  // Declared before the lock so that it is destroyed after the unlock: its destructor takes the
  // same mutex and would otherwise deadlock on a document still open.
  PdfDocument document;
  std::lock_guard lock(pdf_mutex());
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(quiet_debug, nullptr); });
  // The bytes reach their owner before Poppler is given a pointer to them, since it keeps reading
  // from that buffer.
  document.data_ = std::move(snap.bytes);
  document.doc_.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(document.data_.data()),
                                                            static_cast<int>(document.data_.size())));
  if (!document.doc_) return load_error(path, "File not in PDF format or corrupted");
  if (document.doc_->is_locked()) {
    document.doc_.reset();
    return load_error(path, "Password required or incorrect password");
  }
  return document;
}

namespace {

// The page's pixel size at dpi; called with the PDF lock held.
Result<PdfPageSize> measure_page(poppler::page& page, float dpi) {
  poppler::rectf box = page.page_rect(poppler::crop_box);
  float width_points = static_cast<float>(box.width());
  float height_points = static_cast<float>(box.height());
  auto orientation = page.orientation();
  // A page turned on its side swaps its box: 612 x 792 points become 792 x 612.
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
    std::swap(width_points, height_points);
  PdfPageSize size{pdf_pixel_extent(dpi, width_points), pdf_pixel_extent(dpi, height_points)};
  // Also catches slivers that round to nothing, such as 0.3 points at 72 dpi.
  if (size.width < 1 || size.height < 1)
    return Failure{"Invalid page dimensions: width=" + std::to_string(size.width) +
                   " height=" + std::to_string(size.height)};
  return size;
}

// Gives null for a closed document, an index out of range or a page Poppler cannot create; callers
// turn that into a failure. Call it with the PDF lock held, and let the page go before the lock
// does.
std::unique_ptr<poppler::page> load_page(poppler::document* doc, int page_index) {
  std::unique_ptr<poppler::page> page;
  if (doc && page_index >= 0 && page_index < doc->pages()) page.reset(doc->create_page(page_index));
  return page;
}

}  // namespace

Result<PdfPageSize> pdf_page_pixel_size(PdfDocument& document, int page_index, float dpi) {
  std::lock_guard lock(pdf_mutex());
  auto page = load_page(PdfAccess::doc(document), page_index);
  if (!page) return Failure{"Failed to load page " + std::to_string(page_index)};
  return measure_page(*page, dpi);
}

Result<RenderedPdfPage> render_pdf_page(PdfDocument& document, int page_index, float dpi) {
  PdfPageSize size;
  poppler::image image;
  {
    std::lock_guard lock(pdf_mutex());
    auto page = load_page(PdfAccess::doc(document), page_index);
    if (!page) return Failure{"Failed to load page " + std::to_string(page_index)};
    auto measured = measure_page(*page, dpi);
    if (!measured) return std::move(measured).failure();
    size = *measured;
    // The product is taken in 64 bits because each side can be as large as INT32_MAX. Both limits
    // matter: 70,000 x 10 is few pixels but too long a side.
    if (std::uint64_t(size.width) * std::uint64_t(size.height) > MAX_RENDER_PIXELS || size.width > MAX_RENDER_SIDE ||
        size.height > MAX_RENDER_SIDE)
      return Failure{"Failed to allocate bitmap buffer"};

    poppler::page_renderer renderer;
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    image = renderer.render_page(page.get(), dpi, dpi, 0, 0, size.width, size.height);
  }
  // The copy below relies on four bytes per pixel in this channel order.
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) return Failure{"Failed to create bitmap"};

  const std::int32_t width = size.width, height = size.height;
  RenderedPdfPage out;
  out.width = width;
  out.height = height;
  // Anything the renderer left out (a sub-pixel edge) stays white.
  out.pixels.assign(std::size_t(width) * height * 4, 0xff);
  // The image may differ in size from the request; the smaller extent keeps the loops inside both
  // buffers.
  const int rows = std::min(height, image.height());
  const int cols = std::min(width, image.width());
  const char* src = image.const_data();
  for (int y = 0; y < rows; ++y) {
    // Source rows are stepped by their own stride, which may include padding; output rows have
    // none.
    const auto* in = reinterpret_cast<const std::uint8_t*>(src + std::size_t(y) * image.bytes_per_row());
    std::uint8_t* o = out.pixels.data() + std::size_t(y) * width * 4;
    // Opaque red, stored as 00 00 FF FF, comes out as FF 00 00 FF.
    for (int x = 0; x < cols; ++x, in += 4, o += 4) {
      // Native-endian ARGB words: B, G, R, A in memory.
      o[0] = in[2];
      o[1] = in[1];
      o[2] = in[0];
      o[3] = in[3];
    }
  }
  return out;
}

}  // namespace pelura
