#include "imaging/image_size.h"

#include <string_view>
#include <variant>

#include "imaging/file_snapshot.h"
#include "imaging/icns_reader.h"
#include "imaging/magick_wand.h"
#include "imaging/pdf_render.h"
#include "imaging/raster_sniff.h"
#include "imaging/raw_decode.h"
#include "imaging/supported_formats.h"
#include "imaging/svg_facts.h"

namespace pelura {

const char* magick_coder_for_extension(const std::string& ext) {
  struct Entry {
    const char* ext;
    const char* coder;
  };
  static const Entry table[] = {{"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"png", "PNG"},   {"gif", "GIF"},
                                {"webp", "WEBP"}, {"bmp", "BMP"},  {"tif", "TIFF"},
                                {"tiff", "TIFF"}, {"ico", "ICO"},  {"heic", "HEIC"}, {"psd", "PSD"}};
  for (const auto& e : table)
    if (ext == e.ext) return e.coder;
  return nullptr;
}

std::optional<ImageSize> probe_image_size(const std::string& path) {
  auto ext = path_extension(path);
  if (!ext || !is_supported_extension(*ext)) return std::nullopt;
  if (*ext == "ai") {
    // The page box gives the size; the page is never rendered for it.
    auto opened = open_pdf_document(path);
    if (!opened) return std::nullopt;
    auto size = pdf_page_pixel_size(*opened, 0, DISPLAY_RENDER_DPI);
    if (!size) return std::nullopt;
    return ImageSize{std::uint32_t(size->width), std::uint32_t(size->height)};
  }
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok() || snap.bytes.empty()) return std::nullopt;
  if (*ext == "svg") return svg_pixel_size(snap.bytes);
  if (is_raw_extension(*ext) && !picture_coder_in_raw(snap.bytes)) {
    // A TIFF the RAW reader does not take is measured as TIFF below.
    auto size = raw_image_size(snap.bytes);
    const char* sniffed = sniff_raster_coder(snap.bytes);
    if (size || !sniffed || std::string_view(sniffed) != "TIFF") return size;
  }
  if (*ext == "icns") {
    auto largest = read_largest_icns_icon(snap.bytes, false);
    if (!largest) return std::nullopt;
    return ImageSize{largest->icon.width, largest->icon.height};
  }
  const char* coder = magick_coder_for(snap.bytes, *ext);
  if (!coder) return std::nullopt;
  auto read = magick::read_first_frame(snap.bytes, coder, true);
  if (!read) return std::nullopt;
  std::size_t width = 0, height = 0;
  magick::oriented_size(read->get(), width, height);
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Result<ImageSize> get_image_size_blocking(const std::string& path) {
  auto size = probe_image_size(path);
  if (!size) return Failure{"无法获取图片尺寸"};
  return *size;
}

}  // namespace pelura
