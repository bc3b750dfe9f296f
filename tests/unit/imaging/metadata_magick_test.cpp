/*
 * Checks the metadata reader built on ImageMagick, from stored tags to the texts shown for them.
 * Common cases use real JPEG, GIF and PNG files read by path. The table of property keys uses MIFF
 * files instead, because that format keeps any property under the name it was given, and these are
 * read from bytes with the format stated. Expected values are optionals, so a missing value and an
 * empty text stay distinct.
 */
#include <gtest/gtest.h>

#include "imaging/file_metadata.h"
#include "imaging/metadata_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

const std::optional<std::string> none;
std::optional<std::string> text(const char* t) { return std::string(t); }

// Uses EXPECT because ASSERT returns without a value and does not compile in a function that
// returns one. After a failure the caller gets a default record, so its own checks fail as well
// instead of touching an absent result.
FileMetadata read_ok(const fs::path& path) {
  Result<FileMetadata> out = read_magick_metadata(path.string());
  EXPECT_TRUE(bool(out)) << out.error();
  return (out ? *out : FileMetadata{});
}

TEST(MagickMetadata, JpegExifTags) {
  TempDir dir;
  fs::path jpg = dir / "photo.jpg";
  write_frames(jpg, "JPEG", {{64, 48}});
  // Rationals are written as fractions and come back as text: 28/10 as f/2.8, 50/1 as 50mm, and
  // -1/3 as -0.333333. The numeric codes for flash, metering, white balance, exposure mode and
  // program come back as words. In the coordinates 4610/100 gives 46.10 seconds, and the Ref
  // letter ends the text.
  set_exif(jpg, {{"Exif.Image.Make", "Maker"},
                 {"Exif.Image.Model", "Model 7"},
                 {"Exif.Photo.LensModel", "Lens 50"},
                 {"Exif.Photo.DateTimeOriginal", "2023:07:14 18:05:09"},
                 {"Exif.Photo.FNumber", "28/10"},
                 {"Exif.Photo.FocalLength", "50/1"},
                 {"Exif.Photo.ExposureTime", "1/250"},
                 {"Exif.Photo.ISOSpeedRatings", "100"},
                 {"Exif.Photo.Flash", "16"},
                 {"Exif.Photo.MeteringMode", "5"},
                 {"Exif.Photo.WhiteBalance", "1"},
                 {"Exif.Photo.ExposureMode", "2"},
                 {"Exif.Photo.ExposureProgram", "3"},
                 {"Exif.Photo.ExposureBiasValue", "-1/3"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                 {"Exif.GPSInfo.GPSLatitude", "40/1 26/1 4610/100"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                 {"Exif.GPSInfo.GPSLongitude", "79/1 58/1 5520/100"}});
  FileMetadata m = read_ok(jpg);
  EXPECT_EQ(m.image_width, 64u);
  EXPECT_EQ(m.image_height, 48u);
  EXPECT_EQ(m.color_space, text("sRGB"));
  EXPECT_EQ(m.device_manufacturer, text("Maker"));
  EXPECT_EQ(m.device_model, text("Model 7"));
  EXPECT_EQ(m.lens_model, text("Lens 50"));
  EXPECT_EQ(m.captured_at, text("2023:07:14 18:05:09"));
  EXPECT_EQ(m.aperture, text("f/2.8"));
  EXPECT_EQ(m.focal_length, text("50mm"));
  EXPECT_EQ(m.exposure_time, text("1/250"));
  EXPECT_EQ(m.iso_speed, text("100"));
  EXPECT_EQ(m.flash, text("off, did not fire"));
  EXPECT_EQ(m.metering_mode, text("pattern"));
  EXPECT_EQ(m.white_balance, text("manual"));
  EXPECT_EQ(m.exposure_mode, text("autoBracket"));
  EXPECT_EQ(m.exposure_program, text("aperturePriority"));
  EXPECT_EQ(m.exposure_bias, text("-0.333333"));
  EXPECT_EQ(m.latitude, text("40° 26' 46.10\" N"));
  EXPECT_EQ(m.longitude, text("79° 58' 55.20\" W"));
  // set_exif adds neither an ICC profile nor IPTC data, so both fields must stay empty.
  EXPECT_EQ(m.color_profile, none);
  EXPECT_EQ(m.iptc_description, none);
}

TEST(MagickMetadata, PlainJpegHasSizeAndNoCameraValues) {
  TempDir dir;
  fs::path jpg = dir / "plain.jpeg";
  write_frames(jpg, "JPEG", {{30, 20}});
  FileMetadata m = read_ok(jpg);
  EXPECT_EQ(m.image_width, 30u);
  EXPECT_EQ(m.image_height, 20u);
  // Only its presence is checked, since even an image without camera data has a colour space.
  EXPECT_TRUE(m.color_space.has_value());
  for (const auto* field : {&m.device_manufacturer, &m.device_model, &m.lens_model, &m.captured_at, &m.focal_length,
                            &m.iso_speed, &m.flash, &m.aperture, &m.metering_mode, &m.white_balance, &m.exposure_mode,
                            &m.exposure_bias, &m.exposure_time, &m.exposure_program, &m.longitude, &m.latitude})
    EXPECT_EQ(*field, none);
}

// Each case sets property texts and expects one field's text.
TEST(MagickMetadata, PropertyKeysAndConversions) {
  // Where two keys feed one field, the expected text shows which wins: exif:Make and tiff:make
  // both come before dng:make. ISO numbers are rounded, 99.5 to 100 and -0.4 to 0, while a list
  // such as "100, 200" is kept as it is. Flash needs a whole number, so "16.0" gives nothing.
  struct Case {
    std::vector<std::pair<std::string, std::string>> properties;
    // A pointer to member lets one table check any optional text field; fields of another type,
    // such as the image width, do not fit here.
    std::optional<std::string> FileMetadata::*field;
    // none marks input that must give no value, such as the zero denominator in 50/0. Zero itself
    // can be valid: three zero rationals give 0° 0' 0.00", but a lone "0" gives nothing.
    std::optional<std::string> expected;
  } cases[] = {
      {{{"exif:TiffMake", "Tiff Maker"}}, &FileMetadata::device_manufacturer, text("Tiff Maker")},
      {{{"dng:make", "Dng Maker"}}, &FileMetadata::device_manufacturer, text("Dng Maker")},
      {{{"tiff:make", "Scanner Co"}, {"dng:make", "Last"}}, &FileMetadata::device_manufacturer, text("Scanner Co")},
      {{{"tiff:model", "Scan 9"}}, &FileMetadata::device_model, text("Scan 9")},
      {{{"exif:Make", "First"}, {"dng:make", "Last"}}, &FileMetadata::device_manufacturer, text("First")},
      {{{"dng:camera.model.name", "Dng Model"}}, &FileMetadata::device_model, text("Dng Model")},
      {{{"dng:create.date", "2020:01:02 03:04:05"}}, &FileMetadata::captured_at, text("2020:01:02 03:04:05")},
      {{{"dng:focal.length", "50.0 mm"}}, &FileMetadata::focal_length, text("50mm")},
      {{{"exif:FocalLength", "50/0"}}, &FileMetadata::focal_length, none},
      // An unreadable first key is not replaced by a later one.
      {{{"exif:FocalLength", "long"}, {"dng:focal.length", "35 mm"}}, &FileMetadata::focal_length, none},
      {{{"exif:PhotographicSensitivity", "99.5"}}, &FileMetadata::iso_speed, text("100")},
      {{{"exif:PhotographicSensitivity", "-0.4"}}, &FileMetadata::iso_speed, text("0")},
      {{{"exif:PhotographicSensitivity", "100, 200"}}, &FileMetadata::iso_speed, text("100, 200")},
      {{{"exif:PhotographicSensitivity", "200"}, {"exif:ISOSpeedRatings", "400"}},
       &FileMetadata::iso_speed,
       text("200")},
      {{{"exif:Flash", "16.0"}}, &FileMetadata::flash, none},
      {{{"exif:Flash", "96"}}, &FileMetadata::flash, none},
      {{{"dng:f.number", "4"}}, &FileMetadata::aperture, text("f/4")},
      {{{"exif:MeteringMode", "255"}}, &FileMetadata::metering_mode, text("other")},
      {{{"exif:MeteringMode", "7"}}, &FileMetadata::metering_mode, none},
      {{{"exif:ExposureBiasValue", "7/10"}}, &FileMetadata::exposure_bias, text("0.7")},
      {{{"exif:ExposureBiasValue", "n/a"}}, &FileMetadata::exposure_bias, none},
      {{{"exif:ExposureTime", "10/1"}}, &FileMetadata::exposure_time, text("10")},
      {{{"exif:ExposureTime", "13/10"}}, &FileMetadata::exposure_time, text("1.3")},
      {{{"exif:ExposureTime", "abc"}}, &FileMetadata::exposure_time, text("abc")},
      // ShutterSpeedValue is APEX: 2^-6 s.
      {{{"exif:ShutterSpeedValue", "6/1"}}, &FileMetadata::exposure_time, text("1/64")},
      {{{"exif:ShutterSpeedValue", "fast"}}, &FileMetadata::exposure_time, text("fast")},
      {{{"dng:exposure.time", "0.5"}}, &FileMetadata::exposure_time, text("1/2")},
      {{{"exif:GPSLatitude", "40/1, 26/1, 4610/100"}}, &FileMetadata::latitude, text("40° 26' 46.10\"")},
      {{{"exif:GPSLatitude", "0/1, 0/1, 0/1"}, {"exif:GPSLatitudeRef", "N"}},
       &FileMetadata::latitude,
       text("0° 0' 0.00\" N")},
      {{{"exif:GPSLatitude", "0"}, {"exif:GPSLatitudeRef", "N"}}, &FileMetadata::latitude, none},
      {{{"dng:gps.longitude", "12 deg 30' 15.40\" E"}}, &FileMetadata::longitude, text("12° 30' 15\" E")},
      {{{"exif:GPSLongitude", "12.5"}, {"exif:GPSLongitudeRef", "E"}},
       &FileMetadata::longitude,
       text("12° 30' 0.00\" E")},
      {{{"iptc:Caption", "A caption"}}, &FileMetadata::iptc_description, text("A caption")},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own file, numbered from 1, and the same number appears in the failure
    // message.
    fs::path miff = dir / ("case" + std::to_string(++n) + ".miff");
    write_image_with_properties(miff, 4, 4, c.properties);
    // The format is passed explicitly, so the result does not depend on the file name. Writing the
    // file has already opened the MIFF coder through allow_miff_coder().
    Result<FileMetadata> out = read_magick_metadata_as(read_bytes(miff), "MIFF");
    ASSERT_TRUE(bool(out)) << out.error();
    FileMetadata m = *out;
    // front() needs at least one property in each case; its key helps to find the failing row.
    EXPECT_EQ(m.*(c.field), c.expected) << "case " << n << ": " << c.properties.front().first;
  }
}

TEST(MagickMetadata, FirstFrameAndStoredOrientation) {
  TempDir dir;
  fs::path gif = dir / "frames.gif";
  // The second frame is larger both ways, so taking the last or the largest frame would show up in
  // the size.
  write_frames(gif, "GIF", {{40, 10}, {80, 90}});
  FileMetadata m = read_ok(gif);
  EXPECT_EQ(m.image_width, 40u);
  EXPECT_EQ(m.image_height, 10u);

  // The orientation tag must not affect the reported size. Applying a quarter turn would swap it
  // to 20 x 60.
  fs::path jpg = dir / "turned.jpg";
  write_frames(jpg, "JPEG", {{60, 20}});
  add_exif_orientation(jpg);
  m = read_ok(jpg);
  EXPECT_EQ(m.image_width, 60u);
  EXPECT_EQ(m.image_height, 20u);
}

TEST(MagickMetadata, GreyImageColorSpace) {
  TempDir dir;
  fs::path png = dir / "grey.png";
  // A solid grey fill, so the pixels carry no colour and the reader should name GRAY instead of
  // sRGB.
  write_frames(png, "PNG", {{4, 4, "gray50"}});
  FileMetadata m = read_ok(png);
  EXPECT_EQ(m.color_space, text("GRAY"));
}

// Covers four ways to fail: text with a text extension, text posing as a PNG, a directory with an
// image name and a path that does not exist.
TEST(MagickMetadata, UnreadableFilesFailWithThePrefix) {
  TempDir dir;
  write_bytes(dir / "notes.txt", std::string("just some words\n"));
  write_bytes(dir / "broken.png", std::string("not a png at all"));
  fs::create_directories(dir / "folder.png");
  for (const char* name : {"notes.txt", "broken.png", "folder.png", "missing.jpg"}) {
    Result<FileMetadata> out = read_magick_metadata((dir / name).string());
    EXPECT_FALSE(out) << name;
    EXPECT_EQ(out.error().rfind(MAGICK_METADATA_PREFIX, 0), 0u) << name << ": " << out.error();
    // A bare prefix would tell the user nothing, so some detail has to follow it.
    EXPECT_GT(out.error().size(), std::string(MAGICK_METADATA_PREFIX).size()) << name;
  }
}

}  // namespace
