#pragma once
// Turns any supported file into bytes the page can display.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "imaging/image_size.h"
#include "imaging/screen_copy.h"

namespace pelura {

// Each format family's own conversion (imaging/formats/).
Result<ImageBytes> convert_psd_to_jpeg(const std::string& path);
Result<ImageBytes> convert_heic_to_jpeg(const std::string& path);
Result<ImageBytes> convert_raw_to_jpeg(const std::string& path);
Result<ImageBytes> convert_ai_to_jpeg(const std::string& path);
Result<ImageBytes> convert_icns_to_png(const std::string& path);
// The web view cannot draw TIFF: its first page becomes a PNG.
Result<ImageBytes> convert_tiff_to_png(const std::string& path);

// A raster file the web view could not decode (damaged, cut off, an odd
// BMP header), read by ImageMagick with the coder its content or extension
// names, as a PNG of what could be decoded. `lower_ext` is one of jpg,
// jpeg, png, gif, webp, bmp, ico.
Result<ImageBytes> convert_raster_to_png(const std::string& path, const std::string& lower_ext);

// Dispatches to the extension's format (imaging/formats/) and offers a successful result to the memory
// cache under (path, modified_ms); only RAW results are kept there. With
// `convert`, the formats otherwise handed over as the file's bytes (SVG
// aside) come as a PNG from convert_raster_to_png.
Result<SharedImageBytes> decode_image_bytes_blocking(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                                     bool is_raw, bool convert = false);

// What a display request answers; for a reduced copy, the share of the
// photo's side it keeps and the photo's size as shown.
struct DisplayAnswer {
  SharedImageBytes bytes;
  bool reduced = false;
  double scale = 1;
  ImageSize photo{};
  bool frame = false;  // a pixel frame, for a box that takes one

  // Whether the answer draws the photo fitted into `box` at no more than one
  // device pixel per pixel it holds.
  bool covers(ScreenBox box) const;
};

// The display bytes for the screen `box`: the format's screen copy where it
// makes one, else as decode_image_bytes_blocking answers.
Result<DisplayAnswer> decode_for_screen(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                        ScreenBox box);

// A RAW file's preview JPEG as a pixel frame fitted to `box`; nothing when
// the preview can't be one.
std::optional<DisplayAnswer> preview_frame(const ImageBytes& jpeg, ScreenBox box);

// A RAW file's preview JPEG as the page draws it: for a `fit` asking for
// pixels its preview_frame, when there is one; else the JPEG.
SharedImageBytes preview_for_screen(ImageBytes jpeg, std::optional<ScreenBox> fit);

// The whole display request: the launch's prefetch when it is for this
// file and box (imaging/display_prefetch.h), else memory-cache lookup under
// the file's current modification time, then the conversion on a miss. With
// `preview`, a RAW file answers its embedded preview instead (the launch's
// preview prefetch when it is for this file, else read anew; never cached;
// an error when it has none; with `fit` asking for pixels, as a frame when
// it can be one); other files ignore that flag. With `fit`, a large photo
// answers its screen copy for that box.
Result<SharedImageBytes> decode_image_for_display(const std::string& path, bool convert = false, bool preview = false,
                                                  std::optional<ScreenBox> fit = std::nullopt);

}  // namespace pelura
