// PNG pictures and small JPEG photos as pixel frames at launch, and a RAW
// file's preview as one: made only where the page would draw the file's
// pixels as they are.
#include "imaging/png_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/dng_writer.h"
#include "imaging/jpeg_encode.h"
#include "imaging/pixel_frame.h"
#include "imaging/png_builder.h"
#include "imaging/raw_decode.h"
#include "imaging/screen_copy.h"

using namespace pelura;
using namespace pelura::testing;

// The case tables name only the fields each case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Both sides fit inside kScreen, so the picture is shown whole, and they differ, so swapped sides
// would be noticed.
constexpr std::uint32_t kWidth = 40, kHeight = 30;
const ScreenBox kScreen{100, 100, true};

// The defaults describe a plain 8-bit RGB picture that is accepted. Designated initialisers must
// name the fields in this order.
struct Layout {
  int colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 6 RGBA
  int bit_depth = 8;
  std::string before_idat;  // chunks between IHDR (and PLTE) and IDAT
  // XORed into the checksum of IDAT, so zero leaves it correct and any other value breaks it.
  std::uint32_t idat_crc_xor = 0;
  // The default of -1 equals no row number, so every row keeps its valid filter.
  int bad_filter_row = -1;
  double cut_at = 0;  // keep this share of the file (0: whole)
};

// The top half red, the bottom half blue (grey: 200 above, 50 below).
ImageBytes png(const Layout& l) {
  std::string rows;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    // Each scanline starts with its filter byte. 0 means unfiltered, and 9 is outside the types 0
    // to 4 that PNG defines. An RGB row is thus 1 + 40 × 3 = 121 bytes.
    rows += char(int(y) == l.bad_filter_row ? 9 : 0);
    const bool top = y < kHeight / 2;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::string px;
      if (l.colour_type == 0) px = std::string(1, char(top ? 200 : 50));
      // The length is given because the literals contain zero bytes, at which a plain C string
      // would end.
      if (l.colour_type == 2) px = top ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
      if (l.colour_type == 3) px = std::string(1, char(top ? 0 : 1));
      // The lower half has alpha 0x80, so the picture really is translucent and does not merely
      // have the channel.
      if (l.colour_type == 6) px = top ? std::string("\xff\x00\x00\xff", 4) : std::string("\x00\x00\xff\x80", 4);
      // 16 bits: every sample twice, high byte first.
      if (l.bit_depth == 16) {
        // Repeating a byte gives the exact 16-bit equivalent: 0xff becomes 0xffff, which reduces
        // to 255 again.
        std::string wide;
        for (char c : px) wide += std::string(2, c);
        px = wide;
      }
      rows += px;
    }
  }
  std::string file = kPngSignature + png_ihdr(kWidth, kHeight, l.bit_depth, l.colour_type);
  // Index 0 is red and index 1 is blue. PLTE goes before the extra chunks because a tRNS chunk has
  // to follow it.
  if (l.colour_type == 3) file += png_chunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6));
  file += l.before_idat;
  file += png_chunk("IDAT", png_zlib_stored(rows), l.idat_crc_xor) + png_chunk("IEND", "");
  // A share of 0.6 keeps 2218 of the 3698 bytes of the default picture. The file then ends in the
  // middle of IDAT, with scanlines and IEND missing.
  if (l.cut_at > 0) file.resize(std::size_t(double(file.size()) * l.cut_at));
  return ImageBytes(file.begin(), file.end());
}

// Steps by kWidth per row, so it suits only frames of the picture's own size. Pixel (5, 2) starts
// at (2 × 40 + 5) × 4 = 340.
std::array<std::uint8_t, 4> pixel(const ImageBytes& frame, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t(y) * kWidth + x) * 4;
  return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

// PNG stores gamma multiplied by 100000, so 45455 is 1/2.2.
const std::string kSrgbGamma = png_chunk("gAMA", png_be32(45455));
// The white point, then red, green and blue, each as x and y multiplied by 100000: 31270 is
// 0.3127.
const std::string kSrgbPrimaries =
    png_chunk("cHRM", png_be32(31270) + png_be32(32900) + png_be32(64000) + png_be32(33000) + png_be32(30000) +
                          png_be32(60000) + png_be32(15000) + png_be32(6000));

}  // namespace

TEST(PngFrame, AnOpaqueStillPictureComesAsItsPixels) {
  using Px = std::array<std::uint8_t, 4>;
  struct Case {
    const char* what;
    Layout layout;
    Px top, bottom;
  } cases[] = {
      {"RGB", {}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"a palette", {.colour_type = 3}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"grey", {.colour_type = 0}, {200, 200, 200, 255}, {50, 50, 50, 255}},
      {"16-bit RGB", {.bit_depth = 16}, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"sRGB's gamma and primaries, as ImageMagick writes",
       {.before_idat = kSrgbGamma + kSrgbPrimaries},
       {255, 0, 0, 255},
       {0, 0, 255, 255}},
      {"a text chunk",
       {.before_idat = png_chunk("tEXt", std::string("Software\0editor", 15))},
       {255, 0, 0, 255},
       {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    auto frame = png_pixel_frame(png(c.layout), kScreen);
    ASSERT_TRUE(frame.has_value()) << c.what;
    auto size = pixel_frame_size(*frame);
    ASSERT_TRUE(size.has_value()) << c.what;
    EXPECT_EQ(size->width, kWidth) << c.what;
    EXPECT_EQ(size->height, kHeight) << c.what;
    EXPECT_EQ(pixel(*frame, 5, 2), c.top) << c.what;
    // The last pixel of the frame, which would be wrong if rows were missing or shifted.
    EXPECT_EQ(pixel(*frame, kWidth - 1, kHeight - 1), c.bottom) << c.what;
  }
}

TEST(PngFrame, APictureThePageDrawsOtherwiseStaysAPng) {
  // Each case departs from a layout or box accepted above, so the refusal comes from the feature
  // it names. The last two boxes are one pixel too small, at 39 for 40 and 29 for 30: a PNG is not
  // scaled down to make a frame.
  struct Case {
    const char* what;
    Layout layout;
    ScreenBox box = kScreen;
  } cases[] = {
      {"an alpha channel", {.colour_type = 6}},
      {"a transparent palette entry", {.colour_type = 3, .before_idat = png_chunk("tRNS", std::string("\xff\x00", 2))}},
      {"an animation", {.before_idat = png_chunk("acTL", png_be32(2) + png_be32(0))}},
      {"an ICC profile", {.before_idat = png_chunk("iCCP", std::string("name\0\0", 6) + std::string(20, 'x'))}},
      {"another gamma", {.before_idat = png_chunk("gAMA", png_be32(100000))}},
      {"other primaries", {.before_idat = png_chunk("cHRM", std::string(32, '\x01'))}},
      {"a bad checksum", {.idat_crc_xor = 0x1234}},
      {"a bad filter byte", {.bad_filter_row = 7}},
      {"a cut-off stream", {.cut_at = 0.6}},
      {"a box narrower than the picture", {}, {39, 100, true}},
      {"a box lower than the picture", {}, {100, 29, true}},
  };
  for (const auto& c : cases) EXPECT_FALSE(png_pixel_frame(png(c.layout), c.box).has_value()) << c.what;
  // Starts like a GIF and is shorter than a PNG signature, so it must be refused before any chunk
  // is read.
  const ImageBytes not_png = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_FALSE(png_pixel_frame(not_png, kScreen).has_value());
}

TEST(PngFrame, TheLaunchFrameOfAPngServesOnlyAskersThatTakeFrames) {
  TempDir dir;
  const std::string path = (dir / "picture.png").string();
  write_bytes(path, png({}));

  // Runs the prefetch at once. It is repeated before each take below, so a refusal cannot be put
  // down to a frame already used up.
  begin_display_prefetch(path, kScreen)();
  auto taken = take_display_prefetch(path, kScreen);
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(pixel_frame_size(**taken).has_value());
  // A whole picture serves any box, but never an asker without pixels.
  begin_display_prefetch(path, kScreen)();
  EXPECT_FALSE(take_display_prefetch(path, std::nullopt).has_value());
  begin_display_prefetch(path, kScreen)();
  EXPECT_FALSE(take_display_prefetch(path, ScreenBox{100, 100, false}).has_value());
  begin_display_prefetch(path, kScreen)();
  EXPECT_FALSE(take_prefetch_for_thumbnail(path).has_value());

  auto plain = decode_image_for_display(path);
  ASSERT_TRUE(plain.has_value());
  // An asker without pixels gets the file byte for byte. png() yields the same bytes for the same
  // layout, so the expected file can simply be built again.
  EXPECT_EQ(**plain, png({}));
  auto boxed = decode_image_for_display(path, false, false, ScreenBox{100, 100, false});
  ASSERT_TRUE(boxed.has_value());
  EXPECT_EQ(**boxed, png({}));
}

TEST(PngFrame, AJpegTheBoxShowsWholeComesAsAFrameOfItsOwnSize) {
  std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 3, 128);
  auto jpeg = encode_jpeg({px.data(), std::size_t(kWidth) * 3, kWidth, kHeight, 3}, 95, {});
  ASSERT_TRUE(jpeg.has_value());
  // Turned upright by its orientation, it is still whole.
  const struct {
    ImageBytes file;
    // Orientation 6 swaps the sides, so the second case expects 30 x 40.
    std::uint32_t width, height;
  } cases[] = {{*jpeg, kWidth, kHeight}, {jpeg_with_orientation(*jpeg, 6).value(), kHeight, kWidth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto copy = jpeg_screen_copy(c.file, kScreen);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(copy->frame);
    // A frame, yet not a reduced one: the photo keeps its full size and only its form changes,
    // hence a scale of 1.
    EXPECT_FALSE(copy->reduced);
    EXPECT_DOUBLE_EQ(copy->scale, 1);
    auto size = pixel_frame_size(copy->bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
  // Without pixels, or with a profile, the page takes the file as it is.
  EXPECT_FALSE(jpeg_screen_copy(*jpeg, ScreenBox{100, 100, false}).has_value());
  auto profiled = encode_jpeg({px.data(), std::size_t(kWidth) * 3, kWidth, kHeight, 3}, 95, ImageBytes(3000, 7));
  ASSERT_TRUE(profiled.has_value());
  // No copy is returned at all, whereas a photo larger than its box would get a reduced JPEG here.
  EXPECT_FALSE(jpeg_screen_copy(*profiled, kScreen).has_value());
}

TEST(PngFrame, ARawPreviewComesAsAnUprightFrameToAnAskerOfPixels) {
  // The preview: left half red, right half blue, under orientation 6.
  std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < px.size() / 3; ++i) {
    // i % kWidth is the column, so columns 0 to 19 are the left half.
    const bool left = i % kWidth < kWidth / 2;
    px[i * 3] = left ? 230 : 20, px[i * 3 + 1] = 20, px[i * 3 + 2] = left ? 20 : 230;
  }
  auto preview = encode_jpeg({px.data(), std::size_t(kWidth) * 3, kWidth, kHeight, 3}, 95, {});
  ASSERT_TRUE(preview.has_value());
  TempDir dir;
  const std::string path = (dir / "photo.dng").string();
  // The sensor data is a flat 64 x 48 field with no colour halves, so the red and blue checked
  // below can come only from the embedded preview.
  write_bytes(path, DngWriter::make(64, 48, std::vector<std::uint16_t>(64 * 48, 20000), *preview, kWidth, kHeight, 6));

  auto framed = decode_image_for_display(path, false, true, kScreen);
  ASSERT_TRUE(framed.has_value());
  auto size = pixel_frame_size(**framed);
  ASSERT_TRUE(size.has_value());
  // The sides are swapped because the preview is turned by the file's orientation.
  EXPECT_EQ(size->width, kHeight);
  EXPECT_EQ(size->height, kWidth);
  // Turned a quarter clockwise: the left half is now on top.
  const auto at = [&](std::uint32_t y) { return (std::size_t(y) * size->width + size->width / 2) * 4; };
  // Row 3 lies in the red half and row 36 in the blue one, with the border at row 20. Offset 0 is
  // the red byte and offset 2 the blue one.
  EXPECT_GT((**framed)[at(3)], 150);
  EXPECT_GT((**framed)[at(size->height - 4) + 2], 150);

  auto plain = decode_image_for_display(path, false, true);
  ASSERT_TRUE(plain.has_value());
  // Without a box that asks for pixels, the preview comes as a JPEG, which starts with 0xff.
  EXPECT_EQ((**plain)[0], 0xff);
}
