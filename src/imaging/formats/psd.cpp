// Photoshop documents: the merged image ImageMagick reads, shown as a JPEG.
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/signature.h"
#include "imaging/formats/support.h"

namespace pelura {
namespace formats {
namespace {

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_psd_to_jpeg(path); }

// The first "PSD" names the format in failure texts, the second is the coder, and true asks for
// JPEG quality 100.
Result<ScreenBytes> screen(const std::string& path, const std::string&, ScreenBox box) {
  return magick_screen_copy(path, "PSD", "PSD", "JPEG", true, box);
}

}  // namespace

const FormatHandlers psd = {magick_header, display, launch_copy_or_magick_thumbnail, magick_metadata, screen};

// "8BPS" is followed by a big-endian version, 1 or 2. The length is given as 6 because the text
// holds a zero byte, where strlen would stop at 4.
bool is_psd(const ImageBytes& b) { return has(b, 0, "8BPS\0\1", 6) || has(b, 0, "8BPS\0\2", 6); }

}  // namespace formats

Result<ImageBytes> convert_psd_to_jpeg(const std::string& path) {
  return formats::convert_with_magick(path, "PSD", "PSD", "JPEG", true);
}

}  // namespace pelura
