/*
 * Checks how thumbnails are made from source files, without the cache: the size arithmetic alone,
 * then real files of many formats, then failures. Each test writes its sources to a temporary
 * folder, calls create_thumbnail through a small wrapper, and decodes the returned bytes to
 * measure them. Raster, RAW, PDF-based and icon sources must come back as JPEG within the bound,
 * SVG unchanged. Failure cases also capture standard output, where the reason for the general
 * error text is written.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/decode_fixtures.h"
#include "imaging/thumbnail.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

pelura::Result<pelura::ThumbnailImage> thumb(const fs::path& path, std::uint32_t max_size) {
  return create_thumbnail(path.string(), max_size);
}

// The thumbnail's result together with what it wrote to standard output.
struct Captured {
  pelura::Result<pelura::ThumbnailImage> out;
  std::string stdout_text;
};
// Reading the captured text also ends the capture, so the call under test has to finish first and
// captures cannot be nested.
Captured thumb_capturing(const fs::path& path, std::uint32_t max_size) {
  ::testing::internal::CaptureStdout();
  pelura::Result<pelura::ThumbnailImage> out = thumb(path, max_size);
  return {std::move(out), ::testing::internal::GetCapturedStdout()};
}

TEST(ThumbnailTargetSize, ScalesTheLongerSideDownToTheBound) {
  // The shorter side is rounded to nearest: 1080 × 280 / 1920 is 157.5 and gives 158. It does not
  // drop below 1, so 1000 by 5 at 60 gives 60 by 1 rather than 0.3. Small images are not enlarged,
  // a bound of 0 means no bound, and the row with the largest 32-bit width needs arithmetic wider
  // than 32 bits.
  struct Case {
    std::uint32_t w, h, max, tw, th;
  } cases[] = {
      {4000, 3000, 256, 256, 192},
      {3000, 4000, 256, 192, 256},
      {1920, 1080, 280, 280, 158},
      {6000, 4000, 120, 120, 80},
      {101, 50, 100, 100, 50},
      {1000, 5, 60, 60, 1},
      {5, 1000, 60, 1, 60},
      {50, 40, 280, 50, 40},
      {100, 100, 100, 100, 100},
      {4000, 3000, 0, 4000, 3000},
      {0, 0, 10, 0, 0},
      {4294967295u, 1, 2, 2, 1},
  };
  for (const auto& c : cases) {
    auto [w, h] = thumbnail_target_size(c.w, c.h, c.max);
    EXPECT_EQ(w, c.tw) << c.w << "x" << c.h << " max " << c.max;
    EXPECT_EQ(h, c.th) << c.w << "x" << c.h << " max " << c.max;
  }
}

TEST(Thumbnail, EveryRasterFormatBecomesAJpegWithinTheBound) {
  TempDir dir;
  write_frames(dir / "a.JPG", "JPEG", {{200, 100}});
  write_frames(dir / "a.jpeg", "JPEG", {{30, 20}});
  write_frames(dir / "a.png", "PNG", {{100, 200}});
  // Where a file has several frames their sizes differ, so the measured result shows which one was
  // used; here it is the first.
  write_frames(dir / "a.gif", "GIF", {{120, 60}, {10, 10}});
  write_frames(dir / "a.webp", "WEBP", {{90, 90}});
  write_frames(dir / "a.bmp", "BMP", {{64, 32}});
  // Using the larger second page would give 50 by 50 instead of the expected 50 by 25.
  write_frames(dir / "a.tif", "TIFF", {{100, 50}, {400, 400}});
  // Stored upright but tagged as turned, so it is measured as 100 by 50 and ends as 50 by 25.
  write_frames(dir / "a.tiff", "TIFF", {{50, 100, "red", RightTopOrientation}});
  write_frames(dir / "a.ico", "ICO", {{32, 32}});
  write_frames(dir / "a.heic", "HEIC", {{80, 40}});
  write_frames(dir / "a.psd", "PSD", {{80, 60}, {20, 10, "blue"}});
  write_dng(dir / "a.dng", 64, 48);
  // The page is measured in points, one pixel each when unbounded. At 120 the width is 612 × 120 /
  // 792, about 92.7, rounded to 93.
  write_pdf(dir / "a.ai", 612, 792);
  write_bytes(dir / "a.icns", icns_family({{"ic07", png_data(128, 128, 4, 9)}, {"ic08", png_data(256, 256, 3, 9)}}));
  struct Case {
    const char* name;
    std::uint32_t max;
    std::size_t w, h;
  } cases[] = {
      {"a.JPG", 50, 50, 25},  {"a.jpeg", 280, 30, 20}, {"a.png", 50, 25, 50},  {"a.gif", 60, 60, 30},
      {"a.webp", 0, 90, 90},  {"a.bmp", 16, 16, 8},    {"a.tif", 50, 50, 25},  {"a.tiff", 50, 50, 25},
      {"a.ico", 16, 16, 16},  {"a.heic", 20, 20, 10},  {"a.psd", 40, 40, 30},  {"a.dng", 32, 32, 24},
      {"a.ai", 120, 93, 120}, {"a.ai", 0, 612, 792},   {"a.icns", 60, 60, 60},
  };
  for (const auto& c : cases) {
    pelura::Result<pelura::ThumbnailImage> out = thumb(dir / c.name, c.max);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_EQ(out->mime, "image/jpeg") << c.name;
    Described d = describe(out->bytes);
    EXPECT_EQ(d.format, "JPEG") << c.name;
    EXPECT_EQ(d.width, c.w) << c.name << " max " << c.max;
    EXPECT_EQ(d.height, c.h) << c.name << " max " << c.max;
  }
}

TEST(Thumbnail, OrientationIsAppliedBeforeMeasuring) {
  TempDir dir;
  write_frames(dir / "turned.jpg", "JPEG", {{200, 100}});
  // The stored 200 by 100 becomes 100 by 200 once turned, and the bound then gives 25 by 50.
  add_exif_orientation(dir / "turned.jpg");
  pelura::Result<pelura::ThumbnailImage> out = thumb(dir / "turned.jpg", 50);
  ASSERT_TRUE(out) << out.error();
  Described d = describe(out->bytes);
  EXPECT_EQ(d.width, 25u);
  EXPECT_EQ(d.height, 50u);
}

TEST(Thumbnail, SvgComesBackByteForByte) {
  TempDir dir;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="3000"/>)";
  write_bytes(dir / "drawing.SVG", svg);
  // The drawing is 4000 by 3000, yet no bound changes a byte of it: SVG is passed through, not
  // scaled.
  for (std::uint32_t max : {0u, 60u, 280u}) {
    pelura::Result<pelura::ThumbnailImage> out = thumb(dir / "drawing.SVG", max);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->mime, "image/svg+xml");
    EXPECT_EQ(std::string(out->bytes.begin(), out->bytes.end()), svg);
  }
  EXPECT_EQ(thumb(dir / "missing.svg", 60).error(), "No such file or directory (os error 2)");
}

TEST(Thumbnail, FailuresGiveOneTextAndWriteTheReasonToStandardOutput) {
  TempDir dir;
  write_bytes(dir / "corrupt.jpg", std::string("\xff\xd8\xff\xe0 this is not a JPEG"));
  // An SVG under a .psd name must fail as a PSD; the content may not switch the decoder.
  write_bytes(dir / "svg-inside.psd", std::string("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>"));
  write_bytes(dir / "corrupt.nef", std::string("not a raw file"));
  write_bytes(dir / "corrupt.icns", std::string("GIF89a not an icon family"));
  // A family that can be read but holds only a mask, which separates "has no icons" from a failed
  // read.
  write_bytes(dir / "masks.icns", icns_family({{"s8mk", std::string(256, '\xff')}}));
  write_bytes(dir / "corrupt.ai", std::string("this is not a PDF at all"));
  const std::string gone = (dir / "gone").string();
  struct Case {
    std::string path;
    // Lines ending in a newline are compared whole; the others stop where the decoder's own
    // wording begins.
    std::string line;  // the start of the one line on standard output
  } cases[] = {
      {(dir / "corrupt.jpg").string(),
       "JPG thumbnail failed for " + (dir / "corrupt.jpg").string() + ": read failed: "},
      {(dir / "svg-inside.psd").string(), "PSD thumbnail failed for " + (dir / "svg-inside.psd").string() + ": "},
      {(dir / "corrupt.nef").string(),
       "NEF thumbnail failed for " + (dir / "corrupt.nef").string() + ": RAW read failed: "},
      {gone + ".png", "PNG thumbnail failed for " + gone + ".png: No such file or directory (os error 2)\n"},
      {(dir / "corrupt.icns").string(),
       "ICNS thumbnail failed for " + (dir / "corrupt.icns").string() + ": ICNS read failed: "},
      {(dir / "masks.icns").string(),
       "ICNS thumbnail failed for " + (dir / "masks.icns").string() + ": ICNS has no icons\n"},
      {gone + ".icns",
       "ICNS thumbnail failed for " + gone + ".icns: ICNS open failed: No such file or directory (os error 2)\n"},
      {(dir / "corrupt.ai").string(),
       "AI thumbnail failed for " + (dir / "corrupt.ai").string() + ": pdfium open failed: "},
  };
  for (const auto& c : cases) {
    Captured got = thumb_capturing(c.path, 60);
    EXPECT_EQ(got.out.error(), "无法创建缩略图") << c.path;
    EXPECT_FALSE(got.out) << c.path;
    EXPECT_EQ(got.stdout_text.rfind(c.line, 0), 0u) << c.path << ": " << got.stdout_text;
    // Exactly one newline, so a decoder's message may not spill over several lines or be reported
    // twice.
    EXPECT_EQ(std::count(got.stdout_text.begin(), got.stdout_text.end(), '\n'), 1) << got.stdout_text;
  }
  // No README was written, so this text shows that the extension is judged before the file's
  // absence matters.
  EXPECT_EQ(thumb(dir / "README", 60).error(), "无法识别文件扩展名");
}

}  // namespace
