// Camera data as cameras, phones and editors write it.
#include <gtest/gtest.h>

#include "imaging/file_metadata.h"
#include "imaging/file_snapshot.h"
#include "imaging/metadata_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

const std::optional<std::string> none;
std::optional<std::string> text(const char* t) { return std::string(t); }

// Goes through read_image_metadata, the general entry point, so the choice of reader is tested
// along with the values. A failed read is reported and yields an empty record.
FileMetadata read_ok(const fs::path& path) {
  Result<FileMetadata> out = read_image_metadata(path.string());
  EXPECT_TRUE(bool(out)) << out.error();
  return (out ? *out : FileMetadata{});
}

// The JPEG has to exist before set_exif can open it. Returning the path lets the call stand inside
// read_ok().
fs::path jpeg_with_exif(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& tags) {
  write_frames(path, "JPEG", {{32, 24}});
  set_exif(path, tags);
  return path;
}

// The fraction of a larger unit moves into the smaller ones. For 5938/100 the minutes are 59.38,
// so 59 stay and 0.38 x 60 gives 22.80 seconds. For 405/10 the degrees are 40.5, so 40 stay and
// the half becomes 30 minutes.
TEST(MetadataMends, GpsDecimalMinutesAreCarriedIntoSeconds) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"54/1, 5938/100, 0/1", "54° 59' 22.80\" N"},
      {"40/1, 26/1, 4610/100", "40° 26' 46.10\" N"},  // whole values: unchanged
      {"12/1, 30/1, 0/1", "12° 30' 0.00\" N"},
      {"405/10, 0/1, 0/1", "40° 30' 0.00\" N"},  // decimal degrees
      {"0/1, 0/1, 0/1", "0° 0' 0.00\" N"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_gps_coordinate(c.value, std::string("N")), text(c.expected)) << c.value;
}

// The same carry through a real file: 3050/100 is 30.5 minutes, hence 30' 30.00". Exiv2 takes the
// three rationals separated by blanks, while the direct formatter test above uses commas.
TEST(MetadataMends, PhoneJpegWithDecimalMinuteGps) {
  TempDir dir;
  fs::path jpg = jpeg_with_exif(dir / "phone.jpg", {{"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                                    {"Exif.GPSInfo.GPSLatitude", "54/1 5938/100 0/1"},
                                                    {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                                                    {"Exif.GPSInfo.GPSLongitude", "1/1 3050/100 0/1"}});
  FileMetadata m = read_ok(jpg);
  EXPECT_EQ(m.latitude, text("54° 59' 22.80\" N"));
  EXPECT_EQ(m.longitude, text("1° 30' 30.00\" W"));
}

// The time in seconds is 2 to the power of minus the stored value. 95/10 gives 2^-9.5, about
// 1/724, and -3/1 gives 2^3, so 8. Times of a second or more are written as plain numbers:
// -16847/5187 is about -3.248, which gives 9.5.
TEST(MetadataMends, ShutterSpeedValueIsApex) {
  struct Case {
    const char* apex;
    const char* expected;
  } cases[] = {
      {"95/10", "1/724"},  // 2^-9.5 s
      {"8/1", "1/256"},   {"0/1", "1"},
      {"-3/1", "8"},      {"-16847/5187", "9.5"},  // what a long exposure of 9.5 s is stored as
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    fs::path jpg =
        jpeg_with_exif(dir / ("s" + std::to_string(++n) + ".jpg"), {{"Exif.Photo.ShutterSpeedValue", c.apex}});
    EXPECT_EQ(read_ok(jpg).exposure_time, text(c.expected)) << c.apex;
  }
  // ExposureTime, when present, is the source.
  fs::path both = jpeg_with_exif(dir / "both.jpg",
                                 {{"Exif.Photo.ExposureTime", "1/250"}, {"Exif.Photo.ShutterSpeedValue", "95/10"}});
  // Reading ShutterSpeedValue here would give 1/724, so the two sources cannot be confused.
  EXPECT_EQ(read_ok(both).exposure_time, text("1/250"));
}

TEST(MetadataMends, IptcCaptionIsRead) {
  TempDir dir;
  fs::path jpg = dir / "caption.jpg";
  write_frames(jpg, "JPEG", {{16, 16}});
  set_iptc(jpg, {{"Iptc.Application2.Caption", "Harbour at dawn"}});
  EXPECT_EQ(read_ok(jpg).iptc_description, text("Harbour at dawn"));

  // Editors without a character-set mark write Latin-1.
  fs::path latin = dir / "latin.jpg";
  write_frames(latin, "JPEG", {{16, 16}});
  // In UTF-8 the byte E9 must be followed by continuation bytes, but here a blank follows, so the
  // text is not valid UTF-8. Read as Latin-1, E9 is é and E0 is à.
  set_iptc(latin, {{"Iptc.Application2.Caption", "Caf\xE9 \xE0 Paris"}});
  EXPECT_EQ(read_ok(latin).iptc_description, text("Café à Paris"));
}

TEST(MetadataMends, TiffMakeAndModel) {
  TempDir dir;
  fs::path tif = dir / "scan.tif";
  write_frames(tif, "TIFF", {{16, 16}});
  // The make ends in two blanks. Those must go, while the blank between the words stays.
  set_exif(tif, {{"Exif.Image.Make", "NIKON CORPORATION  "}, {"Exif.Image.Model", "NIKON D70"}});
  FileMetadata m = read_ok(tif);
  EXPECT_EQ(m.device_manufacturer, text("NIKON CORPORATION"));
  EXPECT_EQ(m.device_model, text("NIKON D70"));
}

TEST(MetadataMends, PngExifChunkThroughExiv2) {
  TempDir dir;
  fs::path png = dir / "edited.png";
  write_frames(png, "PNG", {{20, 10}});
  // The chunk is inserted at a fixed offset right after IHDR, so the PNG must already be written.
  // It carries only EXIF data; the size checked below belongs to the image itself.
  add_png_exif_chunk(png, {{"Exif.Image.Make", "Canon"},
                           {"Exif.Image.Model", "Canon EOS R5"},
                           {"Exif.Photo.FNumber", "4/1"},
                           {"Exif.Photo.ExposureTime", "1/125"},
                           {"Exif.Photo.ISOSpeedRatings", "800"},
                           {"Exif.Photo.DateTimeOriginal", "2024:02:03 04:05:06"},
                           {"Exif.GPSInfo.GPSLatitudeRef", "S"},
                           {"Exif.GPSInfo.GPSLatitude", "33/1 52/1 0/1"}});
  FileMetadata m = read_ok(png);
  EXPECT_EQ(m.image_width, 20u);
  EXPECT_EQ(m.image_height, 10u);
  EXPECT_EQ(m.device_manufacturer, text("Canon"));
  EXPECT_EQ(m.device_model, text("Canon EOS R5"));
  EXPECT_EQ(m.aperture, text("f/4"));
  EXPECT_EQ(m.exposure_time, text("1/125"));
  EXPECT_EQ(m.iso_speed, text("800"));
  EXPECT_EQ(m.captured_at, text("2024:02:03 04:05:06"));
  EXPECT_EQ(m.latitude, text("33° 52' 0.00\" S"));
  EXPECT_EQ(m.color_profile, none);
}

TEST(MetadataMends, WebpExifThroughExiv2) {
  TempDir dir;
  fs::path webp = dir / "shared.webp";
  write_frames(webp, "WEBP", {{20, 10}});
  // 69/10 keeps its decimal as 6.9mm, where a whole value such as 50/1 is shown without one.
  set_exif(webp, {{"Exif.Image.Make", "Google"}, {"Exif.Image.Model", "Pixel 8"}, {"Exif.Photo.FocalLength", "69/10"}});
  FileMetadata m = read_ok(webp);
  EXPECT_EQ(m.device_manufacturer, text("Google"));
  EXPECT_EQ(m.device_model, text("Pixel 8"));
  EXPECT_EQ(m.focal_length, text("6.9mm"));
}

TEST(MetadataMends, PaddedCameraTextsAreTrimmed) {
  TempDir dir;
  fs::path jpg = jpeg_with_exif(
      dir / "camcorder.jpg",
      {{"Exif.Image.Make", "JVC        "}, {"Exif.Image.Model", "GZ-HD7"}, {"Exif.Photo.LensModel", "Zoom   "}});
  // The explicit length of 10 keeps the four NUL bytes after the six visible characters; without
  // it the string would end at the first NUL.
  set_exif_value(jpg, "Exif.Image.Model", Exiv2::asciiString, std::string("GZ-HD7\0\0\0\0", 10));
  FileMetadata m = read_ok(jpg);
  EXPECT_EQ(m.device_manufacturer, text("JVC"));
  EXPECT_EQ(m.device_model, text("GZ-HD7"));
  EXPECT_EQ(m.lens_model, text("Zoom"));

  // A text made up of blanks counts as missing, not as an empty string.
  fs::path blank = jpeg_with_exif(dir / "blank.jpg", {{"Exif.Image.Make", "    "}});
  EXPECT_EQ(read_ok(blank).device_manufacturer, none);
}

// Works on a record in memory, because clean_metadata_texts changes the fields in place and needs
// no file.
TEST(MetadataMends, TextsThatAreNotUtf8AreReadAsLatin1) {
  FileMetadata m;
  // E9 followed by "t" is not valid UTF-8, so the whole text is taken as Latin-1; the blank at the
  // end is trimmed too.
  m.color_profile = std::string("Profil \xE9t\xE9 ");
  // C3 A9 is é in UTF-8. Converting it again would turn it into two wrong characters.
  m.device_model = std::string("Caf\xC3\xA9");  // already UTF-8: kept
  m.lens_model = std::string("\0\0", 2);
  clean_metadata_texts(m);
  EXPECT_EQ(m.color_profile, text("Profil été"));
  EXPECT_EQ(m.device_model, text("Café"));
  EXPECT_EQ(m.lens_model, none);
  // JSON output must be valid UTF-8, and dump() throws on stray bytes, so this fails if the
  // conversion misses a field set above.
  EXPECT_NO_THROW(file_metadata_json(m).dump());
}

// A headerless RAW that LibRaw knows by its size and exiv2 cannot parse.
TEST(MetadataMends, RawThatExiv2CannotReadComesFromLibRaw) {
  TempDir dir;
  fs::path raw = dir / "frame.raw";
  // 786432 is 1024 x 768, one byte per pixel. With every byte zero, the size is all there is to
  // recognise the file by.
  write_bytes(raw, std::string(786432, '\0'));
  ::testing::internal::CaptureStdout();
  Result<FileMetadata> out = read_image_metadata(raw.string());
  // The capture ends before the first assertion, since an early return would leave stdout
  // redirected for later tests.
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->image_width, 1024u);
  EXPECT_EQ(out->image_height, 768u);
  EXPECT_EQ(out->device_manufacturer, text("AVT"));
  EXPECT_EQ(out->device_model, text("F-080C"));
  // The file holds no exposure data, so ISO and date must stay empty instead of showing a zero or
  // a made-up date.
  EXPECT_EQ(out->iso_speed, none);
  EXPECT_EQ(out->captured_at, none);
  std::string start = std::string(RAW_EXIF_READER_NAME) + " 读取 RAW 失败，fallback 到 ImageMagick: ";
  EXPECT_EQ(printed.rfind(start, 0), 0u) << printed;
}

TEST(MetadataMends, LibRawReadsTheExposureOfARaw) {
  TempDir dir;
  fs::path dng = dir / "shot.dng";
  write_dng(dng, 48, 32);
  set_exif(dng, {{"Exif.Image.Make", "Maker"},
                 {"Exif.Image.Model", "Body 1"},
                 {"Exif.Photo.FNumber", "28/10"},
                 {"Exif.Photo.FocalLength", "35/1"},
                 {"Exif.Photo.ExposureTime", "1/200"},
                 {"Exif.Photo.ISOSpeedRatings", "400"},
                 {"Exif.Photo.DateTimeOriginal", "2023:07:14 18:05:09"}});
  // Calls the LibRaw reader directly. Through read_image_metadata the EXIF reader could answer
  // first and hide a mistake here.
  Result<FileMetadata> out = read_libraw_metadata(read_file_snapshot(dng.string()).bytes);
  ASSERT_TRUE(out) << out.error();
  const FileMetadata& m = *out;
  EXPECT_EQ(m.image_width, 48u);
  EXPECT_EQ(m.image_height, 32u);
  EXPECT_EQ(m.device_manufacturer, text("Maker"));
  EXPECT_EQ(m.iso_speed, text("400"));
  // LibRaw holds the exposure time as a floating-point number, so the fraction has to be rebuilt
  // from about 0.005.
  EXPECT_EQ(m.exposure_time, text("1/200"));
  EXPECT_EQ(m.aperture, text("f/2.8"));
  EXPECT_EQ(m.focal_length, text("35mm"));
  EXPECT_EQ(m.captured_at, text("2023:07:14 18:05:09"));

  write_bytes(dir / "fake.nef", std::string("not a camera file"));
  // Only the bytes are passed on, so the .nef name cannot influence the result.
  EXPECT_FALSE(read_libraw_metadata(read_file_snapshot((dir / "fake.nef").string()).bytes));
}

}  // namespace
