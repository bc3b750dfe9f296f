/*
 * Checks decoding from a file to the returned bytes. Each test writes fixtures into a TempDir,
 * passes them through decode() and inspects the answer: converted formats by format name and size,
 * pass-through formats against the file itself, icon families mainly by the PNG's colour type,
 * which shows the element it came from. The last test uses file names that ImageMagick could take
 * for its own syntax.
 */
#include <gtest/gtest.h>

#include "imaging/decoded_image_cache.h"
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/supported_formats.h"
#include "imaging/decode_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// Derives the modification time and the raw flag from the path, so a test needs to name only a
// file.
Result<SharedImageBytes> decode(const fs::path& path) {
  std::string p = path.string();
  auto ext = path_extension(p);
  return decode_image_bytes_blocking(p, file_modified_ms(p), is_raw_extension(ext ? *ext : ""));
}

// Sizes are those of the returned image, which may differ from the fixture's after turning or page
// scaling.
struct Converted {
  const char* name;
  const char* format;  // of the bytes returned
  std::size_t width, height;
};

TEST(DecodeFormats, ConvertedFormatsGiveDisplayableBytesOfTheirSize) {
  TempDir dir;
  // Layers and later frames differ in size: the first frame (the PSD's
  // composite, the TIFF's first page) is what is shown.
  write_frames(dir / "layers.psd", "PSD", {{40, 30, "red"}, {20, 10, "blue"}, {12, 8, "green"}});
  write_frames(dir / "photo.heic", "HEIC", {{40, 30, "orange"}});
  write_dng(dir / "shot.dng", 64, 48);
  // A PDF under an .ai name; two pixels per point make 612 x 792 come out as 1224 x 1584.
  write_pdf(dir / "letter.ai", 612, 792);
  // Right-top orientation means a quarter turn, so the stored 40 x 30 must come out as 30 x 40.
  write_frames(dir / "pages.tif", "TIFF", {{40, 30, "red", RightTopOrientation}, {10, 10, "blue"}});
  // The largest icon sits in the middle, so picking the first or last element would fail.
  write_bytes(dir / "family.icns", icns_family({{"ic07", png_data(128, 128, 4, 9)},
                                                {"ic08", png_data(256, 256, 3, 200)},
                                                {"icp4", png_data(16, 16, 4, 1)}}));
  const Converted cases[] = {
      {"layers.psd", "JPEG", 40, 30},    {"photo.heic", "JPEG", 40, 30}, {"shot.dng", "JPEG", 64, 48},
      {"letter.ai", "JPEG", 1224, 1584}, {"pages.tif", "PNG", 30, 40},   {"family.icns", "PNG", 256, 256},
  };
  for (const auto& c : cases) {
    Result<SharedImageBytes> out = decode(dir / c.name);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    Described d = describe(**out);
    EXPECT_EQ(d.format, c.format) << c.name;
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
  }
}

TEST(DecodeFormats, PassThroughFormatsReturnTheFileUnchanged) {
  TempDir dir;
  // An orientation tag must not make the JPEG differ from the stored bytes.
  write_frames(dir / "photo.JPG", "JPEG", {{20, 10, "red"}});
  add_exif_orientation(dir / "photo.JPG");
  write_frames(dir / "a.png", "PNG", {{5, 5}});
  write_frames(dir / "a.gif", "GIF", {{5, 5}, {6, 6}});
  write_frames(dir / "a.webp", "WEBP", {{5, 5}});
  write_frames(dir / "a.bmp", "BMP", {{5, 5}});
  write_frames(dir / "a.ico", "ICO", {{16, 16}});
  write_bytes(dir / "a.svg", std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"));
  for (const char* name : {"photo.JPG", "a.png", "a.gif", "a.webp", "a.bmp", "a.ico", "a.svg"}) {
    Result<SharedImageBytes> out = decode(dir / name);
    ASSERT_TRUE(out) << name << ": " << out.error();
    std::string file = read_text(dir / name);
    EXPECT_EQ(std::string((*out)->begin(), (*out)->end()), file) << name;
  }
}

TEST(DecodeFormats, IcnsTakesTheLargestIconAndTheLaterOfATie) {
  TempDir dir;
  // ic13 (128 at double density) and ic08 both hold 256 x 256 pixels; the
  // later element wins. Their PNGs differ in layout, which the output keeps.
  write_bytes(dir / "tie.icns", icns_family({{"icp4", png_data(16, 16, 4, 1)},
                                             {"ic08", png_data(256, 256, 3, 50)},
                                             {"ic13", png_data(256, 256, 1, 90)}}));
  // The same two large icons swapped: the answer moves from grey (0) to RGB (2), so position
  // decides, not the type code.
  write_bytes(dir / "tie-reversed.icns",
              icns_family({{"ic13", png_data(256, 256, 1, 90)}, {"ic08", png_data(256, 256, 3, 50)}}));
  auto first = decode(dir / "tie.icns");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(png_color_type(**first), 0);
  auto reversed = decode(dir / "tie-reversed.icns");
  ASSERT_TRUE(reversed) << reversed.error();
  EXPECT_EQ(png_color_type(**reversed), 2);
}

TEST(DecodeFormats, IcnsReadsClassicRleIconsWithTheirMasks) {
  TempDir dir;
  // it32: four zero bytes, then R, G, B planes of 128 * 128 as runs of 130.
  std::string planes;
  // The 16384 pixels of a plane make 126 runs of 130 and a last one of 4. The planes hold 0, 100
  // and 200.
  for (int c = 0; c < 3; ++c)
    for (int run = 0; run < 128 * 128 / 130 + 1; ++run) {
      std::size_t left = 128 * 128 - std::size_t(run) * 130;
      std::size_t n = std::min<std::size_t>(130, left);
      // A repeat covers at least 3 pixels, so a shorter rest is written as literals, each after a
      // control byte 0.
      if (n < 3) {
        for (std::size_t k = 0; k < n; ++k) planes += std::string{char(0), char(c * 100)};
      } else {
        // Control byte 0x80 + n - 3 repeats the next byte n times: 0xff for 130, 0x81 for the last
        // 4.
        planes += std::string{char(0x80 + n - 3), char(c * 100)};
      }
    }
  write_bytes(dir / "rle.icns",
              icns_family({{"it32", std::string(4, '\0') + planes}, {"t8mk", std::string(128 * 128, '\x80')}}));
  auto out = decode(dir / "rle.icns");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(png_color_type(**out), 6);
  EXPECT_EQ(describe(**out).width, 128u);

  // Without its mask the same image is incomplete.
  write_bytes(dir / "nomask.icns", icns_family({{"it32", std::string(4, '\0') + planes}}));
  // The family has no other element, so passing over the maskless it32 means no icon is found.
  EXPECT_EQ(decode(dir / "nomask.icns").error(), "ICNS 文件中未找到图标");
}

TEST(DecodeFormats, PathsWithBracketsAndColonsOpenTheFileTheyName) {
  TempDir dir;
  // Read as ImageMagick syntax, [1] would pick the second image, 8 pixels wide; width 40 below
  // shows the name was taken literally.
  write_frames(dir / "frame[1]:x.psd", "PSD", {{40, 30}, {8, 8}});
  write_frames(dir / "scan[0].tiff", "TIFF", {{12, 9}});
  for (const char* name : {"frame[1]:x.psd", "scan[0].tiff"}) {
    auto out = decode(dir / name);
    ASSERT_TRUE(out) << name << ": " << out.error();
  }
  EXPECT_EQ(describe(**decode(dir / "frame[1]:x.psd")).width, 40u);
}

}  // namespace
