#pragma once
// ImageMagick's PSD reader fills missing data with zeros and reports success,
// so a cut-off file would show as a partly black picture. This checks that
// the file is at least as long as its sections declare.
#include "core/result.h"
#include "imaging/image_bytes.h"

namespace pelura {

// Fails with the reason the PSD is incomplete; succeeds when its sections fit.
Status check_psd_length(const ImageBytes& bytes);

}  // namespace pelura
