#pragma once
// A bounded reader of ICNS icon families: every length is checked against the
// file, every decoded size against the icon type's size.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image_bytes.h"
#include "imaging/raster.h"

namespace pelura {

struct IcnsElement {
  std::uint32_t type = 0;  // four-character code, big-endian
  std::size_t offset = 0;  // of the data, after the 8-byte header
  std::size_t length = 0;  // of the data
};

struct IcnsFamily {
  const ImageBytes* bytes = nullptr;
  std::vector<IcnsElement> elements;  // in file order
};

struct IcnsIconType {
  std::uint32_t type;
  std::uint32_t width;  // in pixels, density included
  std::uint32_t height;
};

// The family's elements, or the reader's error text. The family points
// into the bytes.
Result<IcnsFamily> read_icns_family(const ImageBytes& bytes);

// The icon types whose image the family holds completely, in element order.
std::vector<IcnsIconType> complete_icns_icons(const IcnsFamily& family);

// The largest by pixel area; ties go to the later type. List must not be empty.
IcnsIconType largest_icns_icon(const std::vector<IcnsIconType>& icons);

Result<Raster> decode_icns_icon(const IcnsFamily& family, const IcnsIconType& icon);

// The largest complete icon of the family in bytes and, with decode, its
// pixels. A failure's text is the failing step's prefix (reading the family,
// finding a complete icon, decoding it) and the reader's text, which is
// empty when the family has no complete icon.
struct LargestIcnsIcon {
  IcnsIconType icon{};
  Raster raster;  // empty unless decoded
};
using IcnsStepPrefixes = std::array<std::string_view, 3>;
Result<LargestIcnsIcon> read_largest_icns_icon(const ImageBytes& bytes, bool decode,
                                               const IcnsStepPrefixes& prefixes = {});

std::string icns_type_name(std::uint32_t type);

}  // namespace pelura
