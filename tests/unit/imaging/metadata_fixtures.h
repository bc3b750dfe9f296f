#pragma once
// Image files with chosen metadata, made on the fly for the metadata tests.
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <wand/MagickWand.h>

#include <string>
#include <utility>
#include <vector>

#include "imaging/decode_fixtures.h"

namespace pelura::testing {

// ImageMagick's own format keeps any property; the viewer's policy closes
// its coder, so the tests open it for themselves.
inline void allow_miff_coder() {
  magick::ensure_magick();
  ExceptionInfo* exception = AcquireExceptionInfo();
  SetMagickSecurityPolicy(R"(<policymap>
  <policy domain="module" rights="read|write" pattern="MIFF"/>
  <policy domain="coder" rights="read|write" pattern="MIFF"/>
</policymap>)",
                          exception);
  DestroyExceptionInfo(exception);
}

// An image file in ImageMagick's own format, which keeps these properties.
inline void write_image_with_properties(const fs::path& path, std::size_t width, std::size_t height,
                                        const std::vector<std::pair<std::string, std::string>>& properties) {
  allow_miff_coder();
  MagickWand* wand = NewMagickWand();
  PixelWand* color = NewPixelWand();
  PixelSetColor(color, "blue");
  ASSERT_TRUE(MagickNewImage(wand, width, height, color));
  for (const auto& [key, value] : properties) MagickSetImageProperty(wand, key.c_str(), value.c_str());
  std::string target = "MIFF:" + path.string();
  ASSERT_TRUE(MagickWriteImage(wand, target.c_str()));
  DestroyPixelWand(color);
  DestroyMagickWand(wand);
}

// Sets EXIF tags ("Exif.Photo.FNumber" = "28/10") in an existing JPEG or TIFF.
inline void set_exif(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& tags) {
  auto image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  for (const auto& [key, value] : tags) exif[key] = value;
  image->writeMetadata();
}

// Sets one EXIF tag to a value of the given type ("2023:07:14 ..." as ascii, "400 800" as short list).
inline void set_exif_value(const fs::path& path, const std::string& key, Exiv2::TypeId type, const std::string& text) {
  auto image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  auto value = Exiv2::Value::create(type);
  value->read(text);
  image->exifData().add(Exiv2::ExifKey(key), value.get());
  image->writeMetadata();
}

}  // namespace pelura::testing

namespace pelura::testing {

// Sets IPTC datasets ("Iptc.Application2.Caption" = bytes as given) in a JPEG.
inline void set_iptc(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& datasets) {
  auto image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  for (const auto& [key, value] : datasets) image->iptcData()[key] = value;
  image->writeMetadata();
}

// The EXIF block (a little-endian TIFF structure) of these tags.
inline std::string exif_block(const std::vector<std::pair<std::string, std::string>>& tags) {
  Exiv2::ExifData exif;
  for (const auto& [key, value] : tags) exif[key] = value;
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return std::string(blob.begin(), blob.end());
}

inline std::uint32_t png_crc(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Puts an eXIf chunk with these tags right after the IHDR chunk of a PNG.
inline void add_png_exif_chunk(const fs::path& png, const std::vector<std::pair<std::string, std::string>>& tags) {
  std::string bytes = read_text(png);
  std::string data = exif_block(tags);
  std::string typed = "eXIf" + data;
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
  };
  std::string chunk = be32(std::uint32_t(data.size())) + typed + be32(png_crc(typed));
  const std::size_t after_ihdr = 8 + 4 + 4 + 13 + 4;
  bytes.insert(after_ihdr, chunk);
  write_bytes(png, bytes);
}

}  // namespace pelura::testing
