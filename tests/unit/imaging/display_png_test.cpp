/*
 * Decodes a small TIFF for display and checks that the answer is a PNG whose zlib header names the
 * fastest compression class.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/display_decode.h"
#include "imaging/decode_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// The compression level class zlib wrote into the first IDAT's stream
// header (0: fastest, 1: fast, 2: default, 3: best), or -1.
int png_zlib_level(const ImageBytes& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    // Chunk data begins at at + 8, so at + 9 is zlib's second header byte: 0x01 >> 6 gives 0, 0x9c
    // >> 6 gives 2.
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0 && length >= 2) return png[at + 9] >> 6;
    at += 12 + length;
  }
  return -1;
}

}  // namespace

TEST(DisplayPng, TiffIsShownThroughAFastWrittenPng) {
  TempDir dir;
  write_frames(dir / "scan.tif", "TIFF", {{64, 48, "red"}});
  Result<SharedImageBytes> out = decode_image_bytes_blocking((dir / "scan.tif").string(), std::nullopt, false);
  ASSERT_TRUE(out) << out.error();
  Described d = describe(**out);
  EXPECT_EQ(d.format, "PNG");
  EXPECT_EQ(d.width, 64u);
  EXPECT_EQ(png_zlib_level(**out), 0);
}
