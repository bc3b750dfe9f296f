#pragma once
// Byte buffers of the image services; the same types the command answers use.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace pelura {

using ImageBytes = std::vector<std::uint8_t>;
using SharedImageBytes = std::shared_ptr<const ImageBytes>;

}  // namespace pelura
