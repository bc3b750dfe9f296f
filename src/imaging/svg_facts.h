#pragma once
// The facts of an SVG document the viewer needs (its pixel size), read with
// librsvg from bytes: no external file or URL is ever loaded, and nothing
// is rendered.
#include <cstdint>
#include <optional>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"

namespace pelura {

// Documents above this are not parsed for their facts.
inline constexpr std::uint64_t MAX_SVG_BYTES = 64ull << 20;

// From width and height in absolute units (96 per inch), else from the
// viewBox; none when the document states neither or cannot be parsed.
std::optional<ImageSize> svg_pixel_size(const ImageBytes& bytes);

}  // namespace pelura
