// JPEG, PNG, GIF, WebP, BMP and ICO: the web view draws their bytes; when it
// cannot, ImageMagick reads them by the coder their content names.
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/signature.h"
#include "imaging/formats/support.h"
#include "imaging/jpeg_header.h"
#include "imaging/png_frame.h"
#include "core/host_texts.h"

namespace pelura {
namespace formats {
namespace {

void put_le32(ImageBytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

Result<ImageBytes> display(const std::string& path, const std::string& ext, bool convert) {
  if (convert) return convert_raster_to_png(path, ext);
  return file_bytes(path, MAX_FILE_BYTES);
}

// JPEG photos, and PNG pictures as frames: the other raster formats are
// drawn by the page as they are.
Result<ScreenBytes> screen(const std::string& path, const std::string& ext, ScreenBox box) {
  auto bytes = file_bytes(path, MAX_FILE_BYTES);
  if (!bytes) return std::move(bytes).failure();
  if (ext == "jpg" || ext == "jpeg")
    if (auto copy = jpeg_screen_copy(*bytes, box))
      return ScreenBytes{std::move(copy->bytes), copy->reduced, copy->scale, {copy->width, copy->height}, copy->frame};
  if (box.pixels && is_png(*bytes))
    if (auto frame = png_pixel_frame(*bytes, box)) return ScreenBytes{std::move(*frame), false, 1, {}, true};
  return ScreenBytes{std::move(bytes).value()};
}

// A JPEG's size is in its frame header: no need to wake ImageMagick for it.
std::optional<ImageSize> header(const std::string& path, const std::string& ext) {
  auto bytes = bytes_to_measure(path, MAX_FILE_BYTES);
  if (!bytes) return std::nullopt;
  if (is_jpeg(*bytes))
    if (auto size = jpeg_shown_size(*bytes)) return size;
  return magick_header_size(*bytes, ext);
}

}  // namespace

const FormatHandlers raster = {header, display, magick_family_thumbnail, magick_metadata, screen};

bool is_jpeg(const ImageBytes& b) { return has(b, 0, "\xff\xd8\xff", 3); }
bool is_png(const ImageBytes& b) { return has(b, 0, "\x89PNG\r\n\x1a\n", 8); }
bool is_gif(const ImageBytes& b) { return has(b, 0, "GIF87a", 6) || has(b, 0, "GIF89a", 6); }
bool is_webp(const ImageBytes& b) { return has(b, 0, "RIFF", 4) && has(b, 8, "WEBP", 4); }

// "BM" alone is too weak: the info header's size must be one BMP defines.
bool is_bmp(const ImageBytes& b) {
  if (!has(b, 0, "BM", 2) || b.size() < 18) return false;
  switch (le32(b, 14)) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
  }
}

// An icon directory: reserved 0, type 1, at least one image.
bool is_ico(const ImageBytes& b) {
  return b.size() >= 6 + 16 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 && (b[4] | b[5]) != 0;
}

void widen_bmp_52_byte_header(ImageBytes& b) {
  constexpr std::size_t header_end = 14 + 52;
  if (!is_bmp(b) || le32(b, 14) != 52 || b.size() < header_end) return;
  const std::uint32_t pixels_at = le32(b, 10);
  if (pixels_at < header_end || pixels_at > b.size() || b.size() - header_end > 0xffffffffu - 8) return;
  b.insert(b.begin() + header_end, 4, 0);
  put_le32(b, 2, std::uint32_t(b.size()));
  put_le32(b, 10, pixels_at + 4);
  put_le32(b, 14, 56);
}

}  // namespace formats

Result<ImageBytes> convert_raster_to_png(const std::string& path, const std::string& lower_ext) {
  const char* coder = magick_coder_for_extension(lower_ext);
  if (!coder) return failure_of(kUnsupportedFormat);
  return formats::convert_with_magick(path, coder, coder, "PNG", false, true);
}

}  // namespace pelura
