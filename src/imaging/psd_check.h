#pragma once
// ImageMagick's PSD reader fills missing data with zeros and reports success,
// so a cut-off file would show as a partly black picture. This checks that
// the file is at least as long as its sections declare.
#include <optional>
#include <string>

#include "imaging/image_bytes.h"

namespace pelura {

// The reason the PSD is incomplete, or nothing when its sections fit.
std::optional<std::string> psd_truncation(const ImageBytes& bytes);

}  // namespace pelura
