#include "imaging/svg_facts.h"

#include <librsvg/rsvg.h>

#include <cmath>
#include <limits>

namespace pelura {
namespace {

std::optional<std::uint32_t> pixel_extent(double v) {
  if (!std::isfinite(v) || v <= 0) return std::nullopt;
  double rounded = std::round(v);
  if (rounded < 1) rounded = 1;
  if (rounded > double(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::optional<ImageSize> svg_pixel_size(const ImageBytes& bytes) {
  if (bytes.empty() || bytes.size() > MAX_SVG_BYTES) return std::nullopt;
  GError* error = nullptr;
  // No base file: librsvg then refuses every reference outside the document.
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  rsvg_handle_set_dpi(handle, 96.0);
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
    width = has_viewbox ? viewbox.width : 0;
    height = has_viewbox ? viewbox.height : 0;
  }
  g_object_unref(handle);
  auto w = pixel_extent(width), h = pixel_extent(height);
  if (!w || !h) return std::nullopt;
  return ImageSize{*w, *h};
}

}  // namespace pelura
