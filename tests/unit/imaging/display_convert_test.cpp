// decode_image_bytes with "convert": the bytes the page could not decode,
// read by ImageMagick and answered as a PNG.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/jpeg_encode.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

struct Rgba {
  int r, g, b, a;
};

Raster decoded_png(const ImageBytes& png) {
  auto raster = decode_png(png.data(), png.size(), 65535);
  EXPECT_TRUE(raster) << (raster ? "" : raster.error());
  return raster ? std::move(raster).value() : Raster{};
}

Rgba pixel(const Raster& r, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = r.pixels.data() + (std::size_t(y) * r.width + x) * r.channels;
  switch (r.channels) {
    case 1: return {p[0], p[0], p[0], 255};
    case 2: return {p[0], p[0], p[0], p[1]};
    case 3: return {p[0], p[1], p[2], 255};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

// A 4:2:0 JPEG as cameras write it: the top half a noisy red, the bottom
// half a noisy blue, so the entropy-coded data is spread over the rows.
ImageBytes red_over_blue_jpeg(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      const int noise = int(seed >> 27);  // 0..31
      std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      const bool top = y < height / 2;
      p[0] = std::uint8_t(top ? 200 + noise : noise);
      p[1] = std::uint8_t(noise);
      p[2] = std::uint8_t(top ? noise : 200 + noise);
    }
  auto out = encode_jpeg({rgb.data(), std::size_t(width) * 3, width, height, 3}, 85);
  EXPECT_TRUE(out);
  return out ? std::move(out).value() : ImageBytes{};
}

std::size_t scan_start(const ImageBytes& jpeg) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda) return i;
  return 0;
}

// BMP bytes: the file header, an info header of `header_size` bytes holding
// the given fields and masks (zeros beyond them), an optional palette, the pixels.
std::string bmp(std::uint32_t header_size, std::int32_t width, std::int32_t height, std::uint16_t bpp,
                std::uint32_t compression, const std::string& pixels, const std::vector<std::uint32_t>& masks = {},
                const std::string& palette = {}) {
  auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string info = le32(header_size) + le32(std::uint32_t(width)) + le32(std::uint32_t(height)) + le16(1) +
                     le16(bpp) + le32(compression) + le32(std::uint32_t(pixels.size())) + le32(2835) + le32(2835) +
                     le32(std::uint32_t(palette.size() / 4)) + le32(0);
  for (std::uint32_t m : masks) info += le32(m);
  info.resize(header_size, '\0');
  const std::uint32_t offset = std::uint32_t(14 + info.size() + palette.size());
  return "BM" + le32(offset + std::uint32_t(pixels.size())) + le32(0) + le32(offset) + info + palette + pixels;
}

// 4 x 2 pixels of 32 bits, bottom-up: the bottom row half-transparent red,
// the top row opaque green (BGRA in memory).
std::string bgra_rows() {
  std::string bottom, top;
  for (int x = 0; x < 4; ++x) bottom += std::string("\x00\x00\xff\x80", 4), top += std::string("\x00\xff\x00\xff", 4);
  return bottom + top;
}

struct DisplayConvert : ::testing::Test {
  FakeApp app;
  AppState state;
  TempDir dir;

  CommandResult decode(const fs::path& path, const Json& convert) {
    Json args = {{"path", path.string()}};
    if (!convert.is_null()) args["convert"] = convert;
    return call(app, state, "decode_image_bytes", args);
  }
  // The PNG answered for the file with convert set; empty after a failure.
  Raster converted(const fs::path& path) {
    CommandResult out = decode(path, true);
    EXPECT_FALSE(out.is_error()) << path.filename() << ": " << out.error_text();
    if (out.is_error()) return {};
    EXPECT_EQ(describe(*out.data()).format, "PNG") << path.filename();
    return decoded_png(*out.data());
  }
};

TEST_F(DisplayConvert, ACutOffJpegShowsTheRowsThatArrived) {
  ImageBytes jpeg = red_over_blue_jpeg(64, 128);
  const std::size_t scan = scan_start(jpeg);
  ASSERT_GT(scan, 0u);
  // A quarter of the scan: the first rows of red and nothing of the blue.
  ImageBytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan + (jpeg.size() - scan) / 4));
  write_bytes(dir / "cut.jpg", cut);

  // Without the option the file's own bytes come back.
  CommandResult plain = decode(dir / "cut.jpg", nullptr);
  ASSERT_FALSE(plain.is_error()) << plain.error_text();
  EXPECT_EQ(*plain.data(), cut);
  CommandResult off = decode(dir / "cut.jpg", false);
  ASSERT_FALSE(off.is_error());
  EXPECT_EQ(*off.data(), cut);

  Raster r = converted(dir / "cut.jpg");
  ASSERT_EQ(r.width, 64u);
  ASSERT_EQ(r.height, 128u);
  Rgba top = pixel(r, 5, 2);
  EXPECT_GT(top.r, 150);
  EXPECT_LT(top.b, 80);
  EXPECT_LT(pixel(r, 5, 120).b, 150);  // the blue never arrived
}

TEST_F(DisplayConvert, ADamagedJpegThatImageMagickReadsComesBack) {
  // Cut in the scan and followed by an APP1 segment longer than the file:
  // the reader reports an error after the rows were decoded.
  ImageBytes jpeg = red_over_blue_jpeg(64, 128);
  const std::size_t scan = scan_start(jpeg);
  ImageBytes damaged(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan + (jpeg.size() - scan) / 2));
  const std::string app1(
      "\xff\xe1\xff\xf0"
      "Exif\0\0",
      10);
  damaged.insert(damaged.end(), app1.begin(), app1.end());
  write_bytes(dir / "damaged.jpeg", damaged);

  Raster r = converted(dir / "damaged.jpeg");
  ASSERT_EQ(r.width, 64u);
  EXPECT_GT(pixel(r, 3, 3).r, 150);
}

TEST_F(DisplayConvert, BmpVariantsTheEngineRefusesBecomePngs) {
  write_bytes(dir / "h56.bmp", bmp(56, 4, 2, 32, 3, bgra_rows(), {0xff0000, 0xff00, 0xff, 0xff000000}));
  write_bytes(dir / "h52.bmp", bmp(52, 4, 2, 32, 3, bgra_rows(), {0xff0000, 0xff00, 0xff}));
  // 66 is no size any BMP version defines.
  write_bytes(dir / "h66.bmp", bmp(66, 4, 2, 32, 3, bgra_rows(), {0xff0000, 0xff00, 0xff, 0xff000000}));

  Raster h56 = converted(dir / "h56.bmp");
  ASSERT_EQ(h56.width, 4u);
  ASSERT_EQ(h56.height, 2u);
  Rgba green = pixel(h56, 1, 0), red = pixel(h56, 1, 1);
  EXPECT_EQ(green.g, 255);
  EXPECT_EQ(green.a, 255);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_NEAR(red.a, 128, 1);

  // Without an alpha mask every pixel is opaque, whatever byte the pixels carry.
  Raster h52 = converted(dir / "h52.bmp");
  ASSERT_EQ(h52.height, 2u);
  Rgba r52 = pixel(h52, 2, 1);
  EXPECT_EQ(r52.r, 255);
  EXPECT_EQ(r52.a, 255);
  EXPECT_EQ(pixel(h52, 2, 0).g, 255);

  Raster h66 = converted(dir / "h66.bmp");
  ASSERT_EQ(h66.width, 4u);
  EXPECT_EQ(pixel(h66, 0, 0).g, 255);
}

TEST_F(DisplayConvert, TopDownRunLengthBmpBecomesAPng) {
  // 8 bits, run-length coded, stored top row first (negative height).
  std::string palette;
  for (std::uint32_t colour : {0x00ff0000u, 0x0000ff00u, 0x000000ffu}) {
    palette += std::string{char(colour), char(colour >> 8), char(colour >> 16), '\0'};
  }
  palette.resize(256 * 4, '\0');
  std::string rle;
  for (int row = 0; row < 3; ++row) rle += std::string{4, char(row), 0, 0};  // 4 of colour `row`, end of line
  rle += std::string("\x00\x01", 2);                                         // end of bitmap
  write_bytes(dir / "topdown.bmp", bmp(40, 4, -3, 8, 1, rle, {}, palette));

  Raster r = converted(dir / "topdown.bmp");
  ASSERT_EQ(r.height, 3u);
  Rgba first = pixel(r, 0, 0), last = pixel(r, 3, 2);
  EXPECT_EQ(first.r, 255);  // palette entry 0, the top row
  EXPECT_EQ(first.b, 0);
  EXPECT_EQ(last.b, 255);
}

TEST_F(DisplayConvert, ContentPicksTheCoderAndFailuresCarryTheReason) {
  // A PNG named .gif is read as PNG.
  write_bytes(dir / "named.gif", png_data(6, 5, 3, 200));
  Raster r = converted(dir / "named.gif");
  EXPECT_EQ(r.width, 6u);
  EXPECT_EQ(pixel(r, 1, 1).g, 200);

  write_bytes(dir / "notes.jpg", std::string("just some text, not a picture"));
  CommandResult text = decode(dir / "notes.jpg", true);
  ASSERT_TRUE(text.is_error());
  EXPECT_EQ(text.error_text().rfind("JPEG 读取失败: ", 0), 0u) << text.error_text();

  CommandResult missing = decode(dir / "missing.webp", true);
  ASSERT_TRUE(missing.is_error());
  EXPECT_EQ(missing.error_text(), "WEBP 读取失败: No such file or directory (os error 2)");
}

TEST_F(DisplayConvert, SvgAndConvertedFormatsAnswerAsWithoutTheOption) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"/>)";
  write_bytes(dir / "a.svg", svg);
  CommandResult out = decode(dir / "a.svg", true);
  ASSERT_FALSE(out.is_error()) << out.error_text();
  EXPECT_EQ(std::string(out.data()->begin(), out.data()->end()), svg);

  write_frames(dir / "scan.tiff", "TIFF", {{8, 6, "blue"}});
  CommandResult tiff = decode(dir / "scan.tiff", true);
  ASSERT_FALSE(tiff.is_error()) << tiff.error_text();
  EXPECT_EQ(describe(*tiff.data()).format, "PNG");

  CommandResult wrong = decode(dir / "a.svg", "yes");
  ASSERT_TRUE(wrong.is_error());
  EXPECT_NE(wrong.error_text().find("convert"), std::string::npos) << wrong.error_text();
}

}  // namespace
