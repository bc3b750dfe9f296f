/*
 * Turns a path into bytes the page can draw. A request goes first to work set aside at launch,
 * then, when a screen box is given without conversion, to the format's screen copy, and otherwise
 * to the memory cache and a full decode on a miss. The modification time is read before the file
 * is decoded and passed down, so that decode_image_bytes_blocking can compare it with the time
 * after decoding. Failures travel up unchanged as the Result's failure.
 */
#include "imaging/display_decode.h"

#include <algorithm>

#include "imaging/decoded_image_cache.h"
#include "imaging/display_prefetch.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/format_table.h"
#include "imaging/raw_decode.h"
#include "imaging/screen_copy.h"
#include "imaging/supported_formats.h"
#include "core/host_texts.h"

namespace pelura {

Result<SharedImageBytes> decode_image_bytes_blocking(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                                     bool is_raw, bool convert) {
  auto ext = path_extension(path);
  if (!ext) return failure_of(kNoExtension);
  const ImageFormat* format = format_for_extension(*ext);
  if (!format) return failure_of(kUnsupportedFormat);

  Result<ImageBytes> out = format->handlers->display(path, *ext, convert);
  if (!out) return std::move(out).failure();

  // The cache and the caller share this one const buffer, so storing it costs no second copy.
  auto shared = std::make_shared<const ImageBytes>(std::move(out).value());
  // A file rewritten since its time was taken is not stored under that time.
  if (is_raw && file_modified_ms(path) == modified_ms) decoded_image_cache_insert(path, modified_ms, shared, true);
  return SharedImageBytes(std::move(shared));
}

Result<DisplayAnswer> decode_for_screen(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                        ScreenBox box) {
  auto ext = path_extension(path);
  const ImageFormat* format = ext ? format_for_extension(*ext) : nullptr;
  // Formats without a screen handler answer their full image; reduced then keeps its default of
  // false, so the answer covers every box.
  if (!format || !format->handlers->screen) {
    auto out = decode_image_bytes_blocking(path, modified_ms, has_raw_extension(path));
    if (!out) return std::move(out).failure();
    return DisplayAnswer{std::move(out).value()};
  }
  auto out = format->handlers->screen(path, *ext, box);
  if (!out) return std::move(out).failure();
  return DisplayAnswer{std::make_shared<const ImageBytes>(std::move(out->bytes)), out->reduced, out->scale, out->photo,
                       out->frame};
}

// A reduced copy covers the box when its scale is at least the scale that fits the whole photo.
// For a 6000 by 4000 photo in a 1500 by 1500 box, fit is min(0.25, 0.375) = 0.25, so a copy at
// 0.25 covers and one at 0.2 does not. Unknown photo sizes and empty boxes never count as covered
// by a reduced copy.
bool DisplayAnswer::covers(ScreenBox box) const {
  if (!reduced) return true;
  if (photo.width == 0 || photo.height == 0 || box.width == 0 || box.height == 0) return false;
  const double fit = std::min(double(box.width) / photo.width, double(box.height) / photo.height);
  // The small allowance keeps rounding in the division from rejecting a copy made for exactly this
  // box.
  return scale + 1e-9 >= fit;
}

std::optional<DisplayAnswer> preview_frame(const ImageBytes& jpeg, ScreenBox box) {
  auto copy = jpeg_screen_copy(jpeg, box);
  if (!copy || !copy->frame) return std::nullopt;
  return DisplayAnswer{std::make_shared<const ImageBytes>(std::move(copy->bytes)), copy->reduced, copy->scale,
                       ImageSize{copy->width, copy->height}, true};
}

// A stand-in, drawn at the development's size whatever its own.
SharedImageBytes preview_for_screen(ImageBytes jpeg, std::optional<ScreenBox> fit) {
  // preview_frame only reads the JPEG, so its bytes are still whole for the fallback below.
  if (fit && fit->pixels)
    if (auto frame = preview_frame(jpeg, *fit)) return frame->bytes;
  return std::make_shared<const ImageBytes>(std::move(jpeg));
}

Result<SharedImageBytes> decode_image_for_display(const std::string& path, bool convert, bool preview,
                                                  std::optional<ScreenBox> fit) {
  const bool is_raw = has_raw_extension(path);
  if (preview && is_raw) {
    if (auto ready = take_preview_prefetch(path, fit)) return *std::move(ready);
    auto out = raw_preview_jpeg(path);
    if (!out) return std::move(out).failure();
    return preview_for_screen(std::move(out).value(), fit);
  }
  // The launch's work was decoded without conversion, so a request that asks for conversion must
  // not take it.
  if (!convert)
    if (auto ready = take_display_prefetch(path, fit)) return *std::move(ready);
  auto modified_ms = file_modified_ms(path);
  if (fit && !convert) {
    auto out = decode_for_screen(path, modified_ms, *fit);
    if (!out) return std::move(out).failure();
    return std::move(out->bytes);
  }
  if (SharedImageBytes hit = decoded_image_cache_get(path, modified_ms)) return hit;
  return decode_image_bytes_blocking(path, modified_ms, is_raw, convert);
}

}  // namespace pelura
