/*
 * Checks how camera metadata is read from RAW files, using small DNGs that the tests write into
 * their own temporary directories. Tags are written first, then the file is read back, and the
 * resulting FileMetadata fields are compared as text, with an empty optional standing for a tag
 * that gave no usable value. The failure tests look at how the error message starts or what it
 * contains. The last two go through read_image_metadata instead, which tries the RAW reader first
 * and falls back to ImageMagick, and they capture what it prints.
 */
#include <gtest/gtest.h>

#include "imaging/file_metadata.h"
#include "imaging/metadata_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

const std::optional<std::string> none;
// Wraps a literal as an optional, so an expected value and `none` have the same type and a missing
// field differs from an empty string.
std::optional<std::string> text(const char* t) { return std::string(t); }

// A failed read is recorded without ending the test, and a default FileMetadata stands in so that
// the failed result is not dereferenced.
FileMetadata read_raw_ok(const fs::path& path) {
  Result<FileMetadata> out = read_raw_exif_metadata(path.string());
  EXPECT_TRUE(bool(out)) << out.error();
  return (out ? *out : FileMetadata{});
}

TEST(RawExifMetadata, CameraTags) {
  TempDir dir;
  fs::path dng = dir / "shot.dng";
  write_dng(dng, 48, 32);
  // Values are in Exiv2's text form: rationals as numerator/denominator, and a GPS position as
  // three of them. 4610/100 is 46.10 seconds.
  set_exif(dng, {{"Exif.Image.Make", "Maker"},
                 {"Exif.Image.Model", "Body 1"},
                 {"Exif.Photo.LensModel", "Zoom 24-70"},
                 {"Exif.Photo.FNumber", "28/10"},
                 {"Exif.Photo.FocalLength", "35/1"},
                 {"Exif.Photo.ExposureTime", "1/200"},
                 {"Exif.Photo.ISOSpeedRatings", "400"},
                 {"Exif.Photo.Flash", "16"},
                 {"Exif.Photo.MeteringMode", "255"},
                 {"Exif.Photo.WhiteBalance", "0"},
                 {"Exif.Photo.ExposureMode", "1"},
                 {"Exif.Photo.ExposureProgram", "2"},
                 {"Exif.Photo.ExposureBiasValue", "7/10"},
                 {"Exif.Photo.ColorSpace", "2"},
                 {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                 {"Exif.GPSInfo.GPSLatitude", "40/1 26/1 4610/100"},
                 {"Exif.GPSInfo.GPSLongitudeRef", "E"},
                 {"Exif.GPSInfo.GPSLongitude", "79/1 58/1 5520/100"}});
  // Carries a zone offset after the usual 19 characters. The expected captured_at below keeps just
  // those 19, without "+02:00".
  set_exif_value(dng, "Exif.Photo.DateTimeOriginal", Exiv2::asciiString, "2023:07:14 18:05:09+02:00");
  FileMetadata m = read_raw_ok(dng);
  // The size comes from the picture that write_dng made, as none of the tags set above states it.
  EXPECT_EQ(m.image_width, 48u);
  EXPECT_EQ(m.image_height, 32u);
  EXPECT_EQ(m.device_manufacturer, text("Maker"));
  EXPECT_EQ(m.device_model, text("Body 1"));
  EXPECT_EQ(m.lens_model, text("Zoom 24-70"));
  EXPECT_EQ(m.captured_at, text("2023:07:14 18:05:09"));
  EXPECT_EQ(m.aperture, text("f/2.8"));
  EXPECT_EQ(m.focal_length, text("35mm"));
  EXPECT_EQ(m.exposure_time, text("1/200"));
  EXPECT_EQ(m.iso_speed, text("400"));
  // Coded tags come back as words: flash 16, metering mode 255 and white balance 0 each map to a
  // fixed name.
  EXPECT_EQ(m.flash, text("off, did not fire"));
  EXPECT_EQ(m.metering_mode, text("other"));
  EXPECT_EQ(m.white_balance, text("auto"));
  EXPECT_EQ(m.exposure_mode, text("manual"));
  EXPECT_EQ(m.exposure_program, text("normalProgram"));
  EXPECT_EQ(m.exposure_bias, text("0.7"));
  EXPECT_EQ(m.color_space, text("Adobe RGB"));
  // The three rationals become degrees, minutes and seconds with two decimals, and the reference
  // letter goes last. The latitude's sign is carried by that letter alone.
  EXPECT_EQ(m.latitude, text("40° 26' 46.10\" S"));
  EXPECT_EQ(m.longitude, text("79° 58' 55.20\" E"));
  EXPECT_EQ(m.color_profile, none);
  EXPECT_EQ(m.iptc_description, none);
}

TEST(RawExifMetadata, ValueKinds) {
  // The type stands apart from the value because the same text can read differently by type: an
  // ISO of "400" stored as ASCII, or "400/1" as a rational, gives nothing, while a signed long
  // "-5" gives "-5". The member pointer lets one table cover different fields.
  struct Case {
    const char* key;
    Exiv2::TypeId type;
    const char* value;
    std::optional<std::string> FileMetadata::*field;
    // `none` means the field stays empty while the read as a whole still succeeds, since a bad tag
    // must not fail the file.
    std::optional<std::string> expected;
  } cases[] = {
      {"Exif.Photo.ISOSpeedRatings", Exiv2::unsignedShort, "400 800", &FileMetadata::iso_speed, none},
      {"Exif.Photo.ISOSpeedRatings", Exiv2::signedLong, "-5", &FileMetadata::iso_speed, text("-5")},
      {"Exif.Photo.ISOSpeedRatings", Exiv2::unsignedRational, "400/1", &FileMetadata::iso_speed, none},
      {"Exif.Photo.ISOSpeedRatings", Exiv2::asciiString, "400", &FileMetadata::iso_speed, none},
      {"Exif.Photo.ExposureTime", Exiv2::unsignedRational, "30/1", &FileMetadata::exposure_time, text("30")},
      {"Exif.Photo.ExposureTime", Exiv2::unsignedRational, "1/0", &FileMetadata::exposure_time, none},
      {"Exif.Photo.ExposureTime", Exiv2::unsignedShort, "2", &FileMetadata::exposure_time, text("2")},
      {"Exif.Photo.ExposureTime", Exiv2::tiffDouble, "0.004", &FileMetadata::exposure_time, text("1/250")},
      {"Exif.Photo.ExposureBiasValue", Exiv2::signedRational, "-1/3", &FileMetadata::exposure_bias, text("-0.333333")},
      {"Exif.Photo.FNumber", Exiv2::asciiString, "2.8", &FileMetadata::aperture, none},
      {"Exif.Photo.Flash", Exiv2::unsignedShort, "2", &FileMetadata::flash, none},
      {"Exif.Photo.ColorSpace", Exiv2::unsignedShort, "1", &FileMetadata::color_space, text("sRGB")},
      {"Exif.Photo.ColorSpace", Exiv2::unsignedShort, "65535", &FileMetadata::color_space, text("Uncalibrated")},
      {"Exif.Photo.ColorSpace", Exiv2::unsignedShort, "3", &FileMetadata::color_space, text("ColorSpace(3)")},
      {"Exif.Image.Make", Exiv2::unsignedShort, "7", &FileMetadata::device_manufacturer, none},
      {"Exif.Photo.DateTimeOriginal", Exiv2::asciiString, "2023:07:14 18:05:09", &FileMetadata::captured_at,
       text("2023:07:14 18:05:09")},
      {"Exif.Photo.DateTimeOriginal", Exiv2::asciiString, "    :  :     :  :  ", &FileMetadata::captured_at, none},
  };
  TempDir dir;
  // Written once and copied for each case, so that a tag set by one case cannot be seen by the
  // next.
  fs::path blank = dir / "blank.dng";
  write_dng(blank, 32, 32);
  int n = 0;
  for (const auto& c : cases) {
    // The counter goes up before use, so file names and failure messages both number the cases
    // from 1.
    fs::path dng = dir / ("case" + std::to_string(++n) + ".dng");
    fs::copy_file(blank, dng);
    set_exif_value(dng, c.key, c.type, c.value);
    FileMetadata m = read_raw_ok(dng);
    EXPECT_EQ(m.*(c.field), c.expected) << "case " << n << ": " << c.key << " = " << c.value;
  }
}

TEST(RawExifMetadata, NoGpsGivesNullCoordinates) {
  TempDir dir;
  fs::path dng = dir / "plain.dng";
  write_dng(dng, 32, 24);
  // One tag is present and checked below, which shows that the EXIF data was read and that the
  // empty coordinates are not due to a skipped read.
  set_exif(dng, {{"Exif.Image.Make", "Maker"}});
  FileMetadata m = read_raw_ok(dng);
  EXPECT_EQ(m.latitude, none);
  EXPECT_EQ(m.longitude, none);
  EXPECT_EQ(m.device_manufacturer, text("Maker"));
}

TEST(RawExifMetadata, NotARawFileFails) {
  TempDir dir;
  // The extension is that of a RAW file but the content is plain text, so the failure has to come
  // from the content.
  write_bytes(dir / "fake.cr2", std::string("definitely not a camera file"));
  Result<FileMetadata> out = read_raw_exif_metadata((dir / "fake.cr2").string());
  EXPECT_FALSE(out);
  EXPECT_FALSE(out.error().empty());
}

// The tags read, but the RAW decoder rejects an image this small.
TEST(RawExifMetadata, UnreadableImageSizeFails) {
  TempDir dir;
  fs::path dng = dir / "tiny.dng";
  write_dng(dng, 8, 8);
  set_exif(dng, {{"Exif.Image.Make", "Maker"}});
  Result<FileMetadata> out = read_raw_exif_metadata(dng.string());
  EXPECT_FALSE(out);
  // rfind with start 0 can match only at the very beginning, so a result of 0 means the message
  // starts with the prefix.
  EXPECT_EQ(out.error().rfind(RAW_SIZE_PREFIX, 0), 0u) << out.error();
}

// A name the EXIF reader would otherwise take for a web address.
TEST(RawExifMetadata, PathsAreAlwaysLocalFiles) {
  Result<FileMetadata> out = read_raw_exif_metadata("http://127.0.0.1:9/photo.nef");
  EXPECT_FALSE(out);
  // The system's own message for a missing file shows that the name was looked up on disk and not
  // fetched.
  EXPECT_NE(out.error().find("No such file or directory"), std::string::npos) << out.error();
}

TEST(RawExifMetadata, FallsBackToImageMagickWithOneLine) {
  TempDir dir;
  fs::path fake = dir / "fake.cr2";
  write_bytes(fake, std::string("definitely not a camera file"));
  ::testing::internal::CaptureStdout();
  Result<FileMetadata> out = read_image_metadata(fake.string());
  // The capture ends before the first expectation, because gtest reports failures on stdout and
  // they would otherwise land in the captured text.
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(out);
  // The returned error is ImageMagick's, the last reader tried. The RAW reader's failure shows
  // only in the printed line.
  EXPECT_EQ(out.error().rfind(MAGICK_METADATA_PREFIX, 0), 0u) << out.error();
  std::string start = std::string(RAW_EXIF_READER_NAME) + " 读取 RAW 失败，fallback 到 ImageMagick: ";
  EXPECT_EQ(printed.rfind(start, 0), 0u) << printed;
  // Beyond the fixed start and the newline there must be at least one character of reason.
  EXPECT_GT(printed.size(), start.size() + 1);
  // The first newline is also the last character, so exactly one line was printed. The checks
  // above rule out empty output, for which both sides would be npos.
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
}

TEST(RawExifMetadata, ReadRawFilePrintsNothing) {
  TempDir dir;
  fs::path dng = dir / "good.dng";
  write_dng(dng, 32, 24);
  ::testing::internal::CaptureStdout();
  Result<FileMetadata> out = read_image_metadata(dng.string());
  std::string printed = ::testing::internal::GetCapturedStdout();
  // Stops the test on failure, since the lines below dereference the result.
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->image_width, 32u);
  EXPECT_EQ(out->image_height, 24u);
  EXPECT_EQ(printed, "");
}

}  // namespace
