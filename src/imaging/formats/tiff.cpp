// TIFF: the web view cannot draw it, so its first page is shown as a PNG.
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/signature.h"
#include "imaging/formats/support.h"

namespace pelura {
namespace formats {
namespace {

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_tiff_to_png(path); }

Result<ScreenBytes> screen(const std::string& path, const std::string&, ScreenBox box) {
  return magick_screen_copy(path, "TIFF", "TIFF", "PNG", false, box);
}

}  // namespace

const FormatHandlers tiff = {magick_header, display, launch_copy_or_magick_thumbnail, magick_metadata, screen};

bool is_tiff(const ImageBytes& b) {
  return has(b, 0, "II*\0", 4) || has(b, 0, "MM\0*", 4) || has(b, 0, "II+\0", 4) || has(b, 0, "MM\0+", 4);
}

}  // namespace formats

Result<ImageBytes> convert_tiff_to_png(const std::string& path) {
  return formats::convert_with_magick(path, "TIFF", "TIFF", "PNG", false);
}

}  // namespace pelura
