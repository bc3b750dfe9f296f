// Thumbnails of damaged PNGs, which the stage shows: checksum errors are
// ignored and the rows before the damage are kept.
#include <gtest/gtest.h>

#include "imaging/decode_fixtures.h"
#include "imaging/png_builder.h"
#include "imaging/magick_wand.h"
#include "imaging/thumbnail.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

struct Damage {
  std::uint32_t idat_crc_xor = 0;
  std::uint32_t text_crc_xor = 0;  // 0: no tEXt chunk
  std::uint32_t adler_xor = 0;
  int bad_filter_row = -1;
  double cut_at = 0;  // keep this share of the file (0: whole)
};

// 40 x 40 RGB, the top half red and the bottom half blue, as an editor
// would write it, with the given damage.
std::string png(const Damage& d) {
  const std::uint32_t side = 40;
  std::string rows;
  for (std::uint32_t y = 0; y < side; ++y) {
    rows += char(int(y) == d.bad_filter_row ? 9 : 0);
    for (std::uint32_t x = 0; x < side; ++x)
      rows += y < side / 2 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  }
  std::string file = kPngSignature + png_ihdr(side, side, 8, 2);
  if (d.text_crc_xor) file += png_chunk("tEXt", std::string("Software\0editor", 15), d.text_crc_xor);
  file += png_chunk("IDAT", png_zlib_stored(rows, d.adler_xor), d.idat_crc_xor) + png_chunk("IEND", "");
  if (d.cut_at > 0) file.resize(std::size_t(double(file.size()) * d.cut_at));
  return file;
}

struct Rgb {
  double r, g, b;
};

// The colour of a thumbnail's pixel, 0..1.
Rgb colour_at(const ImageBytes& jpeg, std::size_t x, std::size_t y) {
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  PixelWand* pixel = NewPixelWand();
  Rgb out{-1, -1, -1};
  if (MagickReadImageBlob(wand, jpeg.data(), jpeg.size()) &&
      MagickGetImagePixelColor(wand, ssize_t(x), ssize_t(y), pixel))
    out = {PixelGetRed(pixel), PixelGetGreen(pixel), PixelGetBlue(pixel)};
  DestroyPixelWand(pixel);
  DestroyMagickWand(wand);
  return out;
}

TEST(LenientPngThumbnail, DamagedPngsGetTheThumbnailTheStageShows) {
  struct Case {
    const char* name;
    Damage damage;
    bool bottom_arrives;  // the blue half is decoded
  } cases[] = {
      {"idat-crc.png", {.idat_crc_xor = 1}, true}, {"text-crc.png", {.text_crc_xor = 0x100}, true},
      {"adler.png", {.adler_xor = 5}, true},       {"filter.png", {.bad_filter_row = 30}, false},
      {"cut.png", {.cut_at = 0.6}, false},
  };
  TempDir dir;
  int refused_by_imagemagick = 0;
  for (const auto& c : cases) {
    const std::string bytes = png(c.damage);
    write_bytes(dir / c.name, bytes);
    if (!magick::read_first_frame(ImageBytes(bytes.begin(), bytes.end()), "PNG")) ++refused_by_imagemagick;

    ::testing::internal::CaptureStdout();
    auto out = create_thumbnail((dir / c.name).string(), 20);
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(out) << c.name << ": " << out.error() << " / " << printed;
    Described d = describe(out->bytes);
    EXPECT_EQ(d.format, "JPEG") << c.name;
    EXPECT_EQ(d.width, 20u) << c.name;
    EXPECT_EQ(d.height, 20u) << c.name;
    Rgb top = colour_at(out->bytes, 10, 2), bottom = colour_at(out->bytes, 10, 18);
    EXPECT_GT(top.r, 0.8) << c.name;
    EXPECT_LT(top.b, 0.2) << c.name;
    if (c.bottom_arrives) EXPECT_GT(bottom.b, 0.8) << c.name;
    else EXPECT_LT(bottom.b, 0.5) << c.name;  // never invented
  }
  // The damage is of the kind the strict reader refuses.
  EXPECT_GE(refused_by_imagemagick, 4);
}

TEST(LenientPngThumbnail, WhatHoldsNoRowStillFails) {
  TempDir dir;
  std::string broken = png({.bad_filter_row = 0});
  write_bytes(dir / "first-row.png", broken);
  write_bytes(dir / "header-only.png", png({}).substr(0, 33));
  for (const char* name : {"first-row.png", "header-only.png"}) {
    ::testing::internal::CaptureStdout();
    auto out = create_thumbnail((dir / name).string(), 20);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(out) << name;
    EXPECT_EQ(out.error(), "无法创建缩略图");
  }
}

}  // namespace
