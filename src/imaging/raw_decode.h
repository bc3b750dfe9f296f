#pragma once
// Camera RAW development through LibRaw: demosaiced, white-balanced, sRGB,
// 8 bits per channel, already turned by the camera's orientation.
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"
#include "imaging/raster.h"
#include "core/host_texts.h"

namespace pelura {

Result<Raster> develop_raw(const ImageBytes& file_bytes);

// Developed from every second pixel: half the width and height, for
// thumbnails of files without a large enough preview.
// Read from the file through LibRaw's own reader, which reads only the
// parts it needs.
Result<Raster> develop_raw_half_size(const std::string& path);

// What a thumbnail needs from a RAW file, read without developing it.
struct RawThumbnailSource {
  std::uint32_t width = 0;  // developed size, oriented
  std::uint32_t height = 0;
  int orientation = 1;  // EXIF value of the camera's orientation
  enum class Preview { none, jpeg, rgb } preview = Preview::none;
  ImageBytes preview_bytes;         // the JPEG file, or RGB rows without padding
  std::uint32_t preview_width = 0;  // as stored; known for RGB previews
  std::uint32_t preview_height = 0;
};

// The embedded preview is left out when it is missing or unreadable. Only
// the header and the preview are read from the file. Fails with the reader's
// text when the header cannot be read.
Result<RawThumbnailSource> read_raw_thumbnail_source(const std::string& path);

// The embedded JPEG preview (the largest LibRaw finds) carrying the RAW's
// orientation as its only Exif tag, so a decoder that honours the tag turns
// it as the development is turned. Fails when there is no JPEG preview or it
// is not a well-formed JPEG, with NO_RAW_PREVIEW, or with the RAW read
// failure prefix and the reader's text.
inline constexpr const char* NO_RAW_PREVIEW = kNoRawPreview.text;
Result<ImageBytes> raw_preview_jpeg(const std::string& path);

// The JPEG with every Exif segment replaced by one holding only the given
// orientation (none for 1); fails when the segments before the scan are
// malformed.
Result<ImageBytes> jpeg_with_orientation(const ImageBytes& jpeg, int orientation);

// Width and height after orientation (or as stored, when not oriented), read
// from the file's header only; none when the header cannot be read.
std::optional<ImageSize> raw_image_size(const ImageBytes& file_bytes, bool oriented = true);
// The same read from the file itself: LibRaw reads its header alone, not the
// whole file.
std::optional<ImageSize> raw_image_size_of_file(const std::string& path);

}  // namespace pelura
