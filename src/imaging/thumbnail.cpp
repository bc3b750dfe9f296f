/*
 * Picks the handler set for a path's extension and lets it make the thumbnail; the size arithmetic
 * for scaling down stands apart and touches no file.
 */
#include "imaging/thumbnail.h"

#include <cmath>
#include <limits>

#include "imaging/formats/families.h"
#include "imaging/supported_formats.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

std::uint32_t saturate_u32(float v) {
  // Converting a float outside the target range is undefined, so both ends are handled before the
  // cast.
  if (!(v > 0.0f)) return 0;  // negative or NaN
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::uint32_t max_size) {
  const std::uint32_t longer = width > height ? width : height;
  if (max_size == 0 || longer <= max_size) return {width, height};
  const float s = float(max_size) / float(longer);
  auto side = [s](std::uint32_t v) {
    // 6000x4000 at 300 gives s = 0.05 and 300x200; 10000x10 at 100 scales the short side to 0.1,
    // which rounds to 0 and is raised to 1.
    float scaled = std::round(float(v) * s);
    return saturate_u32(scaled < 1.0f ? 1.0f : scaled);
  };
  return {side(width), side(height)};
}

Result<ThumbnailImage> create_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto ext = path_extension(path);
  if (!ext) return failure_of(kNoExtension);
  const ImageFormat* format = format_for_extension(*ext);
  // The caller has checked the extension; any other is read as a raster file.
  const FormatHandlers& handlers = format ? *format->handlers : formats::raster;
  return handlers.thumbnail(path, *ext, max_size);
}

}  // namespace pelura
