/*
 * Checks the sizes reported for images and the PDF arithmetic behind them. The first tests compare
 * the JSON or error text of the get_image_size command, the next call probe_image_size directly,
 * and the PDF ones test the points-to-pixels rule alone and then on rendered pages. A 100.3 x 50.1
 * point page is both probed and rendered, which ties the two results together at 144 dpi.
 */
#include <gtest/gtest.h>

#include "imaging/file_snapshot.h"
#include "imaging/image_size.h"
#include "imaging/pdf_render.h"
#include "imaging/decode_fixtures.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

TEST(DecodeSize, CommandAnswersWidthAndHeight) {
  FakeApp app;
  AppState state;
  TempDir dir;
  write_frames(dir / "wide.webp", "WEBP", {{1920, 1080}});
  // The first frame counts, not the last one read.
  write_frames(dir / "anim.gif", "GIF", {{20, 10}, {30, 40}});
  write_frames(dir / "turned.tif", "TIFF", {{40, 30, "red", RightTopOrientation}});
  write_frames(dir / "turned.jpg", "JPEG", {{40, 30, "red"}});
  // Stored 40 x 30 like the TIFF above, the JPEG gets its quarter turn from Exif; the tag can go
  // in only once the file exists.
  add_exif_orientation(dir / "turned.jpg");
  struct Case {
    const char* name;
    const char* json;
  } cases[] = {
      {"wide.webp", R"({"width":1920,"height":1080})"},
      {"anim.gif", R"({"width":20,"height":10})"},
      {"turned.tif", R"({"width":30,"height":40})"},
      {"turned.jpg", R"({"width":30,"height":40})"},
  };
  for (const auto& c : cases) {
    CommandResult r = call(app, state, "get_image_size", {{"path", (dir / c.name).string()}});
    ASSERT_FALSE(r.is_error()) << c.name << ": " << r.error_text();
    // Compared as text, so key order and spacing count too.
    EXPECT_EQ(r.value().dump(), c.json) << c.name;
  }
}

TEST(DecodeSize, FailuresGiveOneTextWithoutTheReason) {
  FakeApp app;
  AppState state;
  TempDir dir;
  write_bytes(dir / "junk.webp", std::string("RIFF....nonsense"));
  // Drawing commands under a .gif name must count as unreadable, not be drawn as a 5 x 5 picture.
  write_bytes(dir / "mvg-inside.gif", std::string("viewbox 0 0 5 5 fill red circle 2,2 2,1"));
  // A valid PNG whose extension alone must make it fail.
  write_frames(dir / "a.txt", "PNG", {{5, 5}});
  for (const char* name : {"missing.webp", "junk.webp", "mvg-inside.gif", "noext", "a.txt"}) {
    CommandResult r = call(app, state, "get_image_size", {{"path", (dir / name).string()}});
    EXPECT_EQ(r.error_text(), "无法获取图片尺寸") << name;
  }
}

TEST(DecodeSize, ConvertedFormatsReportTheirDisplayedSize) {
  TempDir dir;
  write_dng(dir / "shot.dng", 64, 48);
  // At two pixels per point, 200.6 rounds up to 201 and 100.2 down to 100.
  write_pdf(dir / "page.ai", 100.3, 50.1);
  write_frames(dir / "layers.psd", "PSD", {{40, 30}, {10, 10}});
  struct Case {
    const char* name;
    std::uint32_t width, height;
  } cases[] = {{"shot.dng", 64, 48}, {"page.ai", 201, 100}, {"layers.psd", 40, 30}};
  for (const auto& c : cases) {
    auto size = probe_image_size((dir / c.name).string());
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;
  }
}

TEST(DecodeSize, CameraRawOverTheWholeFileReadLimitIsMeasuredFromItsHeader) {
  TempDir dir;
  // The file is written small and then grown at its end, which leaves the header and its offsets
  // valid.
  write_dng(dir / "large.dng", 64, 48);
  // Sparse: the header is read, the rest never.
  fs::resize_file(dir / "large.dng", MAX_FILE_BYTES + 4096);
  auto size = probe_image_size((dir / "large.dng").string());
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64u);
  EXPECT_EQ(size->height, 48u);
}

TEST(DecodePdf, PixelExtentRoundsInFloatAndSaturates) {
  // Pixels are points x dpi / 72, rounded: 0.2 gives 0, a result too large for 32 bits gives
  // INT32_MAX, and NaN gives 0.
  struct Case {
    float dpi, points;
    std::int32_t pixels;
  } cases[] = {
      {144, 612, 1224},  {72, 612, 612}, {144, 792, 1584},       {72, 100.3f, 100},      {144, 100.3f, 201},
      {144, 50.1f, 100}, {72, 0.2f, 0},  {72, 3e12f, INT32_MAX}, {72, std::nanf(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_pixel_extent(c.dpi, c.points), c.pixels) << c.dpi << " " << c.points;
}

TEST(DecodePdf, PagesRenderOpaqueWhiteAtTheRequestedResolution) {
  TempDir dir;
  write_pdf(dir / "blank.ai", 100.3, 50.1);
  auto opened = open_pdf_document((dir / "blank.ai").string());
  ASSERT_TRUE(opened) << opened.error();
  for (float dpi : {72.0f, 144.0f}) {
    auto page = render_pdf_page(*opened, 0, dpi);
    ASSERT_TRUE(page);
    const auto& p = *page;
    EXPECT_EQ(p.width, dpi == 72.0f ? 100 : 201);
    EXPECT_EQ(p.height, dpi == 72.0f ? 50 : 100);
    ASSERT_EQ(p.pixels.size(), std::size_t(p.width) * p.height * 4);
    // The PDF page is blank, so the white and the full alpha must come from the renderer.
    EXPECT_TRUE(std::all_of(p.pixels.begin(), p.pixels.end(), [](std::uint8_t v) { return v == 255; }));
  }
  // Pages count from 0, so 1 is past the end of this one-page file; the message repeats the index
  // as passed.
  auto missing_page = render_pdf_page(*opened, 1, 72);
  ASSERT_FALSE(missing_page);
  EXPECT_EQ(missing_page.error(), "Failed to load page 1");
}

}  // namespace
