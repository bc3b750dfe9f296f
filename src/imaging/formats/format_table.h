#pragma once
// The viewer's image formats: one table row per format, each with its
// extensions, the ImageMagick coder of its files, the signature of its first
// bytes and the handlers of its family. The extension picks the row; where
// ImageMagick reads the file, its first bytes pick the coder among the rows
// that have a signature, so a PNG named .jpg is read as PNG. The extensions
// are listed for the page too, in config/formats.json.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "imaging/file_metadata.h"
#include "imaging/image_bytes.h"
#include "imaging/image_size.h"
#include "imaging/screen_copy.h"
#include "imaging/thumbnail.h"

namespace pelura {

// Display bytes for a box, and for a reduced copy the share of the photo's
// side it keeps and the photo's own size as shown.
struct ScreenBytes {
  ImageBytes bytes;
  bool reduced = false;
  double scale = 1;
  ImageSize photo{};
  bool frame = false;  // the bytes are a pixel frame (imaging/pixel_frame.h)
};

// What a family does with one file, given its lower-case extension.
struct FormatHandlers {
  // The size from the header, never decoding the pixels; none when the file
  // cannot be read or holds no image.
  std::optional<ImageSize> (*header)(const std::string& path, const std::string& ext);
  // The bytes the page displays; with `convert`, a PNG in place of the
  // file's own bytes where the family hands those over.
  Result<ImageBytes> (*display)(const std::string& path, const std::string& ext, bool convert);
  // A preview whose longer side fits max_size, decoded shrunk where the
  // reader can.
  Result<ThumbnailImage> (*thumbnail)(const std::string& path, const std::string& ext, std::uint32_t max_size);
  // The image part of the metadata record.
  Result<FileMetadata> (*metadata)(const std::string& path, const std::string& ext);
  // The bytes the page displays on a screen of `box` device pixels: a
  // reduced copy where the picture is larger than the screen shows, else
  // what `display` answers. Null for families that make no copies.
  Result<ScreenBytes> (*screen)(const std::string& path, const std::string& ext, ScreenBox box) = nullptr;
};

struct ImageFormat {
  std::string_view name;  // as in config/formats.json
  std::span<const std::string_view> extensions;
  const char* coder;                     // ImageMagick's coder of these files; null when it reads none
  bool (*is_a)(const ImageBytes& head);  // the signature; null when only the name tells
  const FormatHandlers* handlers;
};

// Every row, in the order signatures are tried.
std::span<const ImageFormat> image_formats();

// The row of a lower-case extension; null for one the viewer does not open.
const ImageFormat* format_for_extension(std::string_view lower_ext);

// The coder of the first row whose signature the bytes carry: "JPEG", "PNG",
// "GIF", "WEBP", "TIFF", "PSD", "HEIC", "BMP" or "ICO"; null when none.
const char* sniff_raster_coder(const ImageBytes& bytes);

// The coder of the lower-case extension's row, or null when ImageMagick
// does not read it for us (SVG never goes to it).
const char* magick_coder_for_extension(std::string_view lower_ext);

// The sniffed coder, else the extension's. Script, text and vector coders
// are never chosen, whatever the content says.
const char* magick_coder_for(const ImageBytes& bytes, std::string_view lower_ext);

}  // namespace pelura
