/*
 * Feeds short, hand-built byte heads to the raster sniffer and checks which coder name, or null,
 * comes back. Two helpers make the input: one pads a signature with zeros, the other lays out the
 * start of a BMP with a chosen info header size. Most checks call the sniffer directly; the last
 * test goes through the lookup that also takes an extension, and gives it names that disagree with
 * the content.
 */
#include "imaging/formats/format_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace pelura;

namespace {

// Text already pad_to bytes or longer keeps its length, so bytes_of("BM", 17) is exactly 17 bytes.
ImageBytes bytes_of(const std::string& text, std::size_t pad_to = 32) {
  ImageBytes b(text.begin(), text.end());
  if (b.size() < pad_to) b.resize(pad_to, 0);
  return b;
}

// "BM", the file header's other 12 bytes, then the info header's size.
ImageBytes bmp_with_header(std::uint32_t size) {
  ImageBytes b = bytes_of("BM", 14);
  // Low byte first, at offsets 14 to 17: size 40 becomes 28 00 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(size >> (8 * i)));
  b.resize(64, 0);
  return b;
}

TEST(RasterSniff, NamesTheCoderOfEachSignature) {
  using namespace std::string_literals;
  struct Case {
    // A std::string keeps the zero bytes of the "s" literals, where a C string would end at the
    // first one.
    std::string head;
    const char* coder;
  } cases[] = {
      {"\xff\xd8\xff\xe1", "JPEG"},
      {"\x89PNG\r\n\x1a\n", "PNG"},
      {"GIF87a", "GIF"},
      {"GIF89a", "GIF"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "WEBP"},
      {"II*\0"s, "TIFF"},
      {"MM\0*"s, "TIFF"},
      {"II+\0"s, "TIFF"},  // BigTIFF
      {"8BPS\0\1"s, "PSD"},
      {"8BPS\0\2"s, "PSD"},  // large document
      {"\0\0\0\x18"
       "ftypheic"s,
       "HEIC"},
      {"\0\0\0\x18"
       "ftypmif1"s,
       "HEIC"},
      {"\0\0\1\0\1\0"s, "ICO"},
      {"\0\0\1\0"
       "ftypheic"s,
       "HEIC"},  // an icon directory too: HEIC's signature is tried first
      {"\0\0\0\x18"
       "ftypisom"s,
       nullptr},  // an MP4
      {"RIFF\x10\0\0\0WAVEfmt "s, nullptr},
      {"GIF88a", nullptr},
      {"<?xml version", nullptr},
      {"%!PS-Adobe", nullptr},
      {"\0\0\1\0\0\0"s, nullptr},  // an icon directory of no images
  };
  for (const auto& c : cases) {
    const char* got = sniff_raster_coder(bytes_of(c.head));
    // EXPECT_STREQ takes null pointers and treats two of them as equal, so the nullptr rows need
    // no branch.
    EXPECT_STREQ(got, c.coder) << ::testing::PrintToString(c.head);
  }
}

TEST(RasterSniff, BmpOnlyWithAnInfoHeaderSizeBmpDefines) {
  for (std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    EXPECT_STREQ(sniff_raster_coder(bmp_with_header(size)), "BMP") << size;
  // 0x28000000 is 40 with its bytes reversed: a size read high byte first would pass it as valid.
  for (std::uint32_t size : {0u, 20u, 41u, 128u, 0x28000000u})
    EXPECT_EQ(sniff_raster_coder(bmp_with_header(size)), nullptr) << size;
  EXPECT_EQ(sniff_raster_coder(bytes_of("BM", 17)), nullptr);  // cut off before the size
}

TEST(RasterSniff, ContentBeforeExtension) {
  EXPECT_STREQ(magick_coder_for(bytes_of("\x89PNG\r\n\x1a\n"), "jpg"), "PNG");
  EXPECT_STREQ(magick_coder_for(bmp_with_header(56), "png"), "BMP");
}

}  // namespace
