#pragma once
// Turns any supported file into bytes the page can display.
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"

namespace pelura {

Result<ImageBytes> convert_psd_to_jpeg(const std::string& path);
Result<ImageBytes> convert_heic_to_jpeg(const std::string& path);
Result<ImageBytes> convert_raw_to_jpeg(const std::string& path);
Result<ImageBytes> convert_ai_to_jpeg(const std::string& path);
Result<ImageBytes> convert_icns_to_png(const std::string& path);
// The web view cannot draw TIFF: its first page becomes a PNG.
Result<ImageBytes> convert_tiff_to_png(const std::string& path);

// Dispatches by extension and offers a successful result to the memory
// cache under (path, modified_ms); only RAW results are kept there.
Result<SharedImageBytes> decode_image_bytes_blocking(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                                     bool is_raw);

// The whole display request: memory-cache lookup under the file's current
// modification time, then the conversion on a miss. With `preview`, a RAW
// file answers its embedded preview instead (never cached; an error when it
// has none); other files ignore the flag.
Result<SharedImageBytes> decode_image_for_display(const std::string& path, bool preview = false);

}  // namespace pelura
