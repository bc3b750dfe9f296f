// SVG documents go to the page as they are, at most MAX_SVG_BYTES; librsvg
// only measures them. ImageMagick never reads them.
#include "imaging/formats/families.h"
#include "imaging/formats/support.h"
#include "imaging/file_snapshot.h"
#include "imaging/svg_facts.h"

namespace pelura::formats {
namespace {

std::optional<ImageSize> header(const std::string& path, const std::string&) {
  auto bytes = bytes_to_measure(path, MAX_SVG_BYTES);
  if (!bytes) return std::nullopt;
  return svg_pixel_size(*bytes);
}

Result<ImageBytes> display(const std::string& path, const std::string&, bool) {
  return file_bytes(path, MAX_SVG_BYTES);
}

Result<ThumbnailImage> thumbnail(const std::string& path, const std::string&, std::uint32_t) {
  auto bytes = file_bytes(path, MAX_SVG_BYTES);
  if (!bytes) return std::move(bytes).failure();
  return ThumbnailImage{std::move(bytes).value(), "image/svg+xml"};
}

// The pixel size alone, or nothing; never an error.
Result<FileMetadata> metadata(const std::string& path, const std::string&) {
  FileSnapshot snap = read_file_snapshot(path);
  FileMetadata m;
  if (snap.ok())
    if (auto size = svg_pixel_size(snap.bytes)) m.image_width = size->width, m.image_height = size->height;
  return m;
}

}  // namespace

const FormatHandlers svg = {header, display, thumbnail, metadata};

}  // namespace pelura::formats
