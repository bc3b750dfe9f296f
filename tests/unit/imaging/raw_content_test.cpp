// Files named as camera RAW that hold something else, and the names a RAW
// file records.
#include <gtest/gtest.h>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/file_metadata.h"
#include "imaging/file_snapshot.h"
#include "imaging/image_size.h"
#include "imaging/jpeg_encode.h"
#include "imaging/metadata_fixtures.h"
#include "imaging/thumbnail.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// A failed encode is recorded and answered with empty bytes, because ASSERT_TRUE cannot be used in
// a function that returns a value.
ImageBytes camera_jpeg(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 90);
  auto out = encode_jpeg({rgb.data(), std::size_t(width) * 3, width, height, 3}, 85);
  EXPECT_TRUE(out);
  return out ? std::move(out).value() : ImageBytes{};
}

// A JPEG, a PNG or a plain TIFF under a RAW name is decoded, measured and
// thumbnailed as what it is.
TEST(RawNamedPictures, AreReadAsTheirContent) {
  TempDir dir;
  write_bytes(dir / "jpeg.nef", camera_jpeg(64, 48));
  write_bytes(dir / "turned.nef", camera_jpeg(64, 48));
  // The file starts as the same 64 x 48 JPEG as its neighbours, so the 48 x 64 expected of it
  // below can come only from the tag being applied.
  add_exif_orientation(dir / "turned.nef");
  write_bytes(dir / "jpeg.cr2", camera_jpeg(64, 48));
  write_bytes(dir / "png.arw", png_data(64, 48, 3, 120));
  write_frames(dir / "tiff.dng", "TIFF", {{64, 48, "green"}});
  write_frames(dir / "tiff.orf", "TIFF", {{64, 48, "green"}});
  struct Case {
    const char* name;
    std::size_t width, height;  // as shown
  } cases[] = {{"jpeg.nef", 64, 48}, {"turned.nef", 48, 64}, {"jpeg.cr2", 64, 48},
               {"png.arw", 64, 48},  {"tiff.dng", 64, 48},   {"tiff.orf", 64, 48}};
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    Result<SharedImageBytes> shown = decode_image_for_display(path);
    // Must stop the test here: the next statement dereferences the result and then the shared
    // bytes inside it.
    ASSERT_TRUE(shown) << c.name << ": " << shown.error();
    Described d = describe(**shown);
    // The answer is a JPEG for the PNG and TIFF contents too, not only for files that already were
    // one.
    EXPECT_EQ(d.format, "JPEG") << c.name;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;

    auto size = get_image_size_blocking(path);
    ASSERT_TRUE(size) << c.name << ": " << size.error();
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;

    auto thumb = create_thumbnail(path, 32);
    ASSERT_TRUE(thumb) << c.name << ": " << thumb.error();
    EXPECT_EQ(thumb->mime, "image/jpeg");
    Described t = describe(thumb->bytes);
    // Only the longer side is pinned to 32. The shorter one would be 24 for a 64 x 48 picture, but
    // it is checked just for which side is longer, which is enough to catch a thumbnail that
    // ignored the orientation.
    EXPECT_EQ(std::max(t.width, t.height), 32u) << c.name;
    EXPECT_EQ(t.width > t.height, c.width > c.height) << c.name;
  }
}

// Real RAW files still go to LibRaw; what neither reads keeps LibRaw's reason.
TEST(RawNamedPictures, RawFilesAndUnreadableOnesAreUnchanged) {
  TempDir dir;
  write_dng(dir / "real.dng", 64, 48);
  Result<SharedImageBytes> real = decode_image_for_display((dir / "real.dng").string());
  ASSERT_TRUE(real) << real.error();
  EXPECT_EQ(describe(**real).width, 64u);

  write_bytes(dir / "text.nef", std::string("not a picture of any kind"));
  Result<SharedImageBytes> text = decode_image_for_display((dir / "text.nef").string());
  ASSERT_FALSE(text);
  // rfind from position 0 can match only at the very start, so this checks the prefix and leaves
  // the rest of LibRaw's reason free.
  EXPECT_EQ(text.error().rfind("RAW 读取失败: ", 0), 0u) << text.error();
  EXPECT_FALSE(get_image_size_blocking((dir / "text.nef").string()));
  ::testing::internal::CaptureStdout();
  // Standard output is captured around this call and then dropped, so whatever a failing thumbnail
  // prints stays out of the test log.
  EXPECT_FALSE(create_thumbnail((dir / "text.nef").string(), 32));
  ::testing::internal::GetCapturedStdout();

  // A TIFF cut short: LibRaw refuses it and ImageMagick too; LibRaw's reason stays.
  write_frames(dir / "cut.tif", "TIFF", {{64, 48, "green"}});
  std::string tiff = read_text(dir / "cut.tif");
  // The first 16 bytes still hold the 8-byte TIFF header, so the file begins as a TIFF but lacks
  // the picture.
  write_bytes(dir / "cut.pef", tiff.substr(0, 16));
  Result<SharedImageBytes> cut = decode_image_for_display((dir / "cut.pef").string());
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().rfind("RAW 读取失败: ", 0), 0u) << cut.error();
}

// The LibRaw reader, behind exiv2, answers the texts the file records, not
// LibRaw's normalised names.
TEST(RawMakerNames, AreTheRecordedTexts) {
  struct Case {
    const char* make;
    const char* model;
    // Null means that no lens tag is written, and the reader must then answer no lens at all, not
    // an empty text.
    const char* lens;
  } cases[] = {
      {"Canon", "Canon EOS M50", "EF-M15-45mm f/3.5-6.3 IS STM"},
      {"KYOCERA", "N DIGITAL", nullptr},
      {"NIKON CORPORATION", "NIKON D850", "AF-S NIKKOR 24-70mm f/2.8E ED VR"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    fs::path dng = dir / "shot.dng";
    // The tags are written into this same file, so each case starts from a new DNG and cannot
    // inherit the lens of the case before it.
    write_dng(dng, 48, 32);
    std::vector<std::pair<std::string, std::string>> tags = {{"Exif.Image.Make", c.make},
                                                             {"Exif.Image.Model", c.model}};
    if (c.lens) tags.push_back({"Exif.Photo.LensModel", c.lens});
    set_exif(dng, tags);
    // The reader is called directly on the file's bytes, so the names checked are its own answer
    // and not one that exiv2 gave first.
    Result<FileMetadata> out = read_libraw_metadata(read_file_snapshot(dng.string()).bytes);
    ASSERT_TRUE(out) << c.model << ": " << out.error();
    // The expected text is wrapped in an optional so that a missing value fails the comparison
    // instead of being dereferenced.
    EXPECT_EQ(out->device_manufacturer, std::optional<std::string>(c.make));
    EXPECT_EQ(out->device_model, std::optional<std::string>(c.model));
    EXPECT_EQ(out->lens_model, c.lens ? std::optional<std::string>(c.lens) : std::nullopt) << c.model;
    EXPECT_EQ(out->image_width, 48u);
    fs::remove(dng);
  }
}

}  // namespace
