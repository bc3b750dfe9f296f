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
