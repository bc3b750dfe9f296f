#include "imaging/thumbnail.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <variant>

#include "imaging/file_snapshot.h"
#include "imaging/icns_reader.h"
#include "imaging/image_size.h"
#include "imaging/magick_wand.h"
#include "imaging/pdf_render.h"
#include "imaging/psd_check.h"
#include "imaging/raster_sniff.h"
#include "imaging/raw_decode.h"
#include "imaging/supported_formats.h"

namespace pelura {
namespace {

std::uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // negative or NaN
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// One line per failure; written whole so concurrent failures do not interleave.
void report_failure(const char* kind, const std::string& path, const std::string& reason) {
  std::string line = std::string(kind) + " thumbnail failed for " + path + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

ThumbnailOutcome jpeg(BytesOutcome out) {
  if (out.is_error()) return {{}, out.error};
  return {{std::move(out.bytes), "image/jpeg"}, {}};
}

// RGBA pixels to a scaled JPEG: scaled first, oriented last.
BytesOutcome encode_rgba(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         std::uint32_t max_size) {
  magick::Wand wand = magick::new_wand();
  magick::Pixel background = magick::new_pixel_wand();
  if (auto e = magick::set_pixel_color(background.get(), "none")) return BytesOutcome::fail("set pixel color failed: " + *e);
  if (auto e = magick::new_image(wand.get(), width, height, background.get()))
    return BytesOutcome::fail("create blank image failed: " + *e);
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  if (auto e = magick::import_pixels(wand.get(), width, height, "RGBA", pixels))
    return BytesOutcome::fail("import pixels failed: " + *e);
  if (auto e = magick::resize(wand.get(), tw, th)) return BytesOutcome::fail("resize failed: " + *e);
  magick::auto_orient(wand.get());
  BytesOutcome out = magick::write_blob(wand.get(), "JPEG");
  if (out.is_error()) out.error = "write blob failed: " + out.error;
  return out;
}

BytesOutcome illustrator_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto opened = open_pdf_document(path);
  if (auto* e = std::get_if<std::string>(&opened)) return BytesOutcome::fail("pdfium open failed: " + *e);
  auto rendered = render_pdf_page(std::get<PdfDocument>(opened), 0, THUMBNAIL_RENDER_DPI);
  opened = std::string();  // closes the document and frees the PDF lock
  if (auto* e = std::get_if<std::string>(&rendered)) return BytesOutcome::fail("pdfium render failed: " + *e);
  const RenderedPdfPage& page = std::get<RenderedPdfPage>(rendered);
  return encode_rgba(page.pixels.data(), std::uint32_t(page.width), std::uint32_t(page.height), max_size);
}

Raster to_rgba(const Raster& in) {
  Raster out{in.width, in.height, 4, std::vector<std::uint8_t>(std::size_t(in.width) * in.height * 4)};
  const std::size_t count = std::size_t(in.width) * in.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = in.pixels.data() + i * in.channels;
    std::uint8_t* q = out.pixels.data() + i * 4;
    switch (in.channels) {
      case 1: q[0] = q[1] = q[2] = p[0], q[3] = 255; break;
      case 2: q[0] = q[1] = q[2] = p[0], q[3] = p[1]; break;
      case 3: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255; break;
      default: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3]; break;
    }
  }
  return out;
}

BytesOutcome icns_thumbnail(const std::string& path, std::uint32_t max_size) {
  FileSnapshot snap = read_file_snapshot(path);
  if (snap.error_number != 0) return BytesOutcome::fail("ICNS open failed: " + snap.error_text());
  if (!snap.ok()) return BytesOutcome::fail("ICNS read failed: " + snap.error_text());
  IcnsFamily family;
  if (auto e = read_icns_family(snap.bytes, family); !e.empty()) return BytesOutcome::fail("ICNS read failed: " + e);
  auto icons = complete_icns_icons(family);
  if (icons.empty()) return BytesOutcome::fail("ICNS has no icons");
  RasterOutcome decoded = decode_icns_icon(family, largest_icns_icon(icons));
  if (decoded.is_error()) return BytesOutcome::fail("ICNS decode failed: " + decoded.error);
  Raster rgba = to_rgba(decoded.raster);
  return encode_rgba(rgba.pixels.data(), rgba.width, rgba.height, max_size);
}

// Oriented first, then measured and scaled.
BytesOutcome scale_and_encode(MagickWand* wand, std::uint32_t max_size) {
  magick::auto_orient(wand);
  auto width = static_cast<std::uint32_t>(magick::image_width(wand));
  auto height = static_cast<std::uint32_t>(magick::image_height(wand));
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  if (magick::resize(wand, tw, th)) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  BytesOutcome out = magick::write_blob(wand, "JPEG");
  if (out.is_error()) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  return out;
}

// RAW files are developed by the RAW decoder, already oriented; the rest are
// read by the raster coder their content or extension names, first frame only.
BytesOutcome general_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  if (is_raw_extension(ext)) {
    RasterOutcome developed = develop_raw(snap.bytes);
    snap.bytes = {};
    if (developed.is_error()) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
    const Raster& r = developed.raster;
    magick::Wand wand = magick::new_wand();
    magick::Pixel background = magick::new_pixel_wand();
    if (magick::set_pixel_color(background.get(), "black") ||
        magick::new_image(wand.get(), r.width, r.height, background.get()) ||
        magick::import_pixels(wand.get(), r.width, r.height, r.channels == 1 ? "I" : "RGB", r.pixels.data()))
      return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
    developed = {};
    return scale_and_encode(wand.get(), max_size);
  }
  const char* coder = magick_coder_for(snap.bytes, ext);
  if (!coder) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  if (std::string_view(coder) == "PSD" && psd_truncation(snap.bytes)) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  magick::ReadOutcome read = magick::read_first_frame(snap.bytes, coder);
  snap.bytes = {};
  if (!read.wand) return BytesOutcome::fail(THUMBNAIL_FAILED_TEXT);
  return scale_and_encode(read.wand.get(), max_size);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::uint32_t max_size) {
  const std::uint32_t longer = width > height ? width : height;
  if (max_size == 0 || longer <= max_size) return {width, height};
  const float s = float(max_size) / float(longer);
  auto side = [s](std::uint32_t v) {
    float scaled = std::round(float(v) * s);
    return saturate_u32(scaled < 1.0f ? 1.0f : scaled);
  };
  return {side(width), side(height)};
}

ThumbnailOutcome create_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto ext = path_extension(path);
  if (!ext) return {{}, "无法识别文件扩展名"};
  if (*ext == "svg") {
    FileSnapshot snap = read_file_snapshot(path);
    if (!snap.ok()) return {{}, snap.error_text()};
    return {{std::move(snap.bytes), "image/svg+xml"}, {}};
  }
  magick::ensure_magick();
  if (*ext == "ai" || *ext == "icns") {
    const bool ai = *ext == "ai";
    BytesOutcome out = ai ? illustrator_thumbnail(path, max_size) : icns_thumbnail(path, max_size);
    if (out.is_error()) {
      report_failure(ai ? "AI" : "ICNS", path, out.error);
      return {{}, THUMBNAIL_FAILED_TEXT};
    }
    return jpeg(std::move(out));
  }
  return jpeg(general_thumbnail(path, *ext, max_size));
}

}  // namespace pelura
