#pragma once
// Byte buffers of the image services; the same types the command answers use.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelura {

using ImageBytes = std::vector<std::uint8_t>;
using SharedImageBytes = std::shared_ptr<const ImageBytes>;

// Bytes on success, else the error text the page receives.
struct BytesOutcome {
  ImageBytes bytes;
  std::string error;

  static BytesOutcome ok(ImageBytes b) { return {std::move(b), {}}; }
  static BytesOutcome fail(std::string text) { return {{}, std::move(text)}; }
  bool is_error() const { return !error.empty(); }
};

}  // namespace pelura
