// decode_image_bytes with "preview": a RAW file's embedded JPEG, tagged with
// the RAW's orientation, ahead of its development.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/pixel_frame.h"
#include "imaging/dng_writer.h"
#include "imaging/raw_decode.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// Left half red, right half blue, so a turn shows.
ImageBytes halves_jpeg(std::size_t width, std::size_t height) {
  std::vector<std::uint8_t> px(width * height * 3);
  for (std::size_t i = 0; i < width * height; ++i) {
    // i % width is the column: with a width of 160, columns 0 to 79 are red and 80 to 159 blue, in
    // each row.
    bool left = i % width < width / 2;
    px[i * 3] = left ? 230 : 20, px[i * 3 + 1] = 20, px[i * 3 + 2] = left ? 20 : 230;
  }
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  EXPECT_TRUE(MagickConstituteImage(wand, width, height, "RGB", CharPixel, px.data()));
  MagickSetImageFormat(wand, "JPEG");
  std::size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  // ImageMagick allocated the blob, so it is copied out before MagickRelinquishMemory gives it
  // back.
  ImageBytes out(blob, blob + length);
  MagickRelinquishMemory(blob);
  DestroyMagickWand(wand);
  return out;
}

// What a decoder that honours the orientation tag shows: size, the tag, and
// whether the top and bottom are red and blue.
struct Shown {
  // The defaults double as the answer for bytes that cannot be read: a 0 x 0 size fails the size
  // checks in the tests.
  std::size_t width = 0, height = 0;
  int orientation = 0;
  bool red_top = false, blue_bottom = false, grey = false;
};

Shown shown(const ImageBytes& bytes) {
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  Shown s;
  if (MagickReadImageBlob(wand, bytes.data(), bytes.size())) {
    // The tag has to be read before MagickAutoOrientImage, which turns the pixels and resets it.
    // The size is read afterwards, so it is the size as shown.
    s.orientation = int(MagickGetImageOrientation(wand));
    MagickAutoOrientImage(wand);
    s.width = MagickGetImageWidth(wand), s.height = MagickGetImageHeight(wand);
    // Samples the middle column at a fraction of the height. In a 120 x 160 picture, 0.1 and 0.9
    // give rows 15 and 143 of column 60, well away from the border between the colours.
    auto at = [&](double fy) {
      PixelWand* p = NewPixelWand();
      MagickGetImagePixelColor(wand, ssize_t(s.width / 2), ssize_t(fy * double(s.height - 1)), p);
      int r = int(PixelGetRed(p) * 255), g = int(PixelGetGreen(p) * 255), b = int(PixelGetBlue(p) * 255);
      DestroyPixelWand(p);
      return std::array<int, 3>{r, g, b};
    };
    auto top = at(0.1), bottom = at(0.9);
    // The source colours are 230 and 20, so limits of 150 and 100 leave room for what JPEG
    // compression changes.
    s.red_top = top[0] > 150 && top[2] < 100;
    s.blue_bottom = bottom[2] > 150 && bottom[0] < 100;
    // Compares red with blue only. They differ by 210 in either half of the preview, so a
    // difference below 40 tells the development from it.
    s.grey = std::abs(top[0] - top[2]) < 40 && std::abs(bottom[0] - bottom[2]) < 40;
  }
  DestroyMagickWand(wand);
  return s;
}

// One equal 16-bit sample for each of the 64 x 48 sensor positions, so the development has no
// halves and differs from the preview in both colour and size.
std::vector<std::uint16_t> grey_mosaic() { return std::vector<std::uint16_t>(64 * 48, 20000); }

// Each test gets its own app, state and directory, while the decodes within one test share them.
// That lets a test see whether one request affects the answer to a later one.
class RawPreview : public ::testing::Test {
 protected:
  FakeApp app;
  AppState state;
  TempDir dir;

  CommandResult decode(const fs::path& path, std::optional<bool> preview) {
    Json args = {{"path", path.string()}};
    // Without a value the key is left out altogether, which keeps "not given" apart from an
    // explicit false.
    if (preview) args["preview"] = *preview;
    return call(app, state, "decode_image_bytes", args);
  }
  // An answer without data becomes empty bytes, which then fail the size checks instead of
  // dereferencing null.
  static ImageBytes bytes(const CommandResult& r) { return r.data() ? *r.data() : ImageBytes{}; }
};

TEST_F(RawPreview, AnswersThePreviewTurnedByTheRawOrientation) {
  // Orientation 6: the camera was turned a quarter clockwise.
  write_bytes(dir / "turned.dng", DngWriter::make(64, 48, grey_mosaic(), halves_jpeg(160, 120), 160, 120, 6));
  write_bytes(dir / "upright.dng", DngWriter::make(64, 48, grey_mosaic(), halves_jpeg(160, 120), 160, 120, 1));
  CommandResult turned = decode(dir / "turned.dng", true);
  ASSERT_FALSE(turned.is_error()) << turned.error_text();
  Shown t = shown(bytes(turned));
  EXPECT_EQ(t.orientation, 6);
  // The preview is stored as 160 x 120 and shown turned as 120 x 160. The development would be 48
  // x 64, so the size also tells which of the two was answered.
  EXPECT_EQ(std::make_pair(t.width, t.height), std::make_pair(std::size_t(120), std::size_t(160)));
  EXPECT_TRUE(t.red_top && t.blue_bottom) << "the left half is turned to the top";

  CommandResult upright = decode(dir / "upright.dng", true);
  ASSERT_FALSE(upright.is_error()) << upright.error_text();
  Shown u = shown(bytes(upright));
  EXPECT_EQ(std::make_pair(u.width, u.height), std::make_pair(std::size_t(160), std::size_t(120)));
  EXPECT_LE(u.orientation, 1) << "no tag, or top-left";
}

TEST_F(RawPreview, NeverTakesThePlaceOfTheDevelopmentInTheMemoryCache) {
  write_bytes(dir / "shot.dng", DngWriter::make(64, 48, grey_mosaic(), halves_jpeg(160, 120), 160, 120, 6));
  // The second round asks for the preview when the development has already been decoded, and for
  // the development after two previews, so both orders are covered.
  for (int round = 0; round < 2; ++round) {
    ASSERT_FALSE(decode(dir / "shot.dng", true).is_error());
    for (std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
      CommandResult developed = decode(dir / "shot.dng", flag);
      ASSERT_FALSE(developed.is_error()) << developed.error_text();
      Shown d = shown(bytes(developed));
      // The 64 x 48 development is turned by orientation 6 as well, hence 48 x 64.
      EXPECT_EQ(std::make_pair(d.width, d.height), std::make_pair(std::size_t(48), std::size_t(64))) << round;
      EXPECT_TRUE(d.grey) << "the development, not the preview (round " << round << ")";
    }
  }
}

TEST_F(RawPreview, FailsWithoutAPreviewAndLeavesOtherFilesAlone) {
  write_bytes(dir / "bare.dng", DngWriter::make(64, 48, grey_mosaic(), {}, 0, 0, 1));
  // Asking for a preview does not fall back to the development: the caller gets NO_RAW_PREVIEW and
  // has to ask again without the flag.
  EXPECT_EQ(decode(dir / "bare.dng", true).error_text(), NO_RAW_PREVIEW);
  EXPECT_FALSE(decode(dir / "bare.dng", false).is_error()) << "the development is still there";
  EXPECT_TRUE(decode(dir / "missing.nef", true).error_text().rfind("RAW 读取失败: ", 0) == 0)
      << decode(dir / "missing.nef", true).error_text();

  // Not RAW: the flag changes nothing.
  write_frames(dir / "photo.jpg", "JPEG", {{40, 30}});
  add_exif_orientation(dir / "photo.jpg");
  CommandResult jpeg = decode(dir / "photo.jpg", true);
  ASSERT_FALSE(jpeg.is_error()) << jpeg.error_text();
  // Equal bytes also show that the JPEG's own orientation tag was not rewritten on the way.
  EXPECT_EQ(bytes(jpeg), read_bytes(dir / "photo.jpg"));
  // This file was never written, so the refusal comes from its name, unlike the missing RAW file
  // above, which gets a read error.
  EXPECT_EQ(decode(dir / "notes.txt", true).error_text(), "不支持的文件格式");
  // A string is refused as a wrong type and is not taken as true.
  EXPECT_NE(call(app, state, "decode_image_bytes", {{"path", (dir / "bare.dng").string()}, {"preview", "yes"}})
                .error_text()
                .find("invalid type: string \"yes\", expected a boolean"),
            std::string::npos);
}

// The launch reads the preview while the page starts, and makes its frame
// for the launch's screen when it has one; the page's first preview request
// for that file takes it, fitted to the box it asks for. A frame made ahead
// serves a box it covers, refitted when that box needs at most three
// quarters of its pixels; a frame of the whole preview serves as it is.
// Each case prefetches a 160 x 120 preview, then puts a file without a
// preview in its place.
TEST_F(RawPreview, TheLaunchsPreviewAnswersTheFirstRequestForItsFile) {
  const fs::path path = dir / "shot.dng";
  const struct {
    const char* what;
    // Whether the replacement file gets the modification time of the one that was prefetched.
    bool same_time;
    std::optional<ScreenBox> launch;
    ScreenBox asked;
    // The expected frame size, or none where the request must fail. The 160 x 120 preview fits 100
    // x 100 as 100 x 75. A launch box of 120 x 120 makes a 120 x 90 frame: a 60 x 60 box needs 60
    // x 45, a quarter of its pixels, so it is refitted, but 110 x 90 needs 110 x 82.5, about 84
    // percent, so the frame serves as it is. An 80 x 60 frame is too small for 100 x 100, and the
    // fit is made from the preview.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> frame;
  } cases[] = {
      {"a box", true, std::nullopt, ScreenBox{100, 100, true}, std::pair(100u, 75u)},
      {"another box", true, std::nullopt, ScreenBox{200, 90, true}, std::pair(120u, 90u)},
      {"a file rewritten since", false, std::nullopt, ScreenBox{100, 100, true}, std::nullopt},
      {"the launch's box, showing it whole", true, ScreenBox{200, 150, true}, ScreenBox{200, 150, true},
       std::pair(160u, 120u)},
      {"a smaller box than the whole preview's", true, ScreenBox{200, 150, true}, ScreenBox{100, 100, true},
       std::pair(160u, 120u)},
      {"a box a reduced frame covers", true, ScreenBox{120, 120, true}, ScreenBox{60, 60, true}, std::pair(60u, 45u)},
      {"a box it nearly fills", true, ScreenBox{120, 120, true}, ScreenBox{110, 90, true}, std::pair(120u, 90u)},
      {"a box larger than the launch's", true, ScreenBox{80, 80, true}, ScreenBox{100, 100, true},
       std::pair(100u, 75u)},
      {"a file rewritten since the frame", false, ScreenBox{200, 150, true}, ScreenBox{200, 150, true}, std::nullopt},
  };
  for (const auto& c : cases) {
    write_bytes(path, DngWriter::make(64, 48, grey_mosaic(), halves_jpeg(160, 120), 160, 120, 1));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The last parentheses run the job that begin_preview_prefetch returns. It has to run before
    // the next line replaces the file, which then has no preview left to read.
    begin_preview_prefetch(path.string(), c.launch)();
    // From here on a preview can come only from the prefetch, so a successful request below proves
    // that it was used.
    write_bytes(path, DngWriter::make(64, 48, grey_mosaic(), {}, 0, 0, 1));
    timespec when = before.st_mtim;
    if (!c.same_time) when.tv_sec += 5;
    // utimensat takes the access time first and the modification time second; both are set to the
    // same value.
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    auto first = decode_image_for_display(path.string(), false, true, c.asked);
    ASSERT_EQ(bool(first), c.frame.has_value()) << c.what;
    if (first) {
      // The answer must be a pixel frame whose size can be read, not the embedded JPEG itself.
      auto size = pixel_frame_size(**first);
      ASSERT_TRUE(size) << c.what << ": the preview as a frame for the box";
      EXPECT_EQ(std::make_pair(size->width, size->height), *c.frame) << c.what;
    }
    // Once: asking gave the prefetch up, whatever the answer.
    EXPECT_FALSE(decode_image_for_display(path.string(), false, true, c.asked)) << c.what;
  }
}

TEST(JpegWithOrientation, ReplacesTheFilesOwnTagAndKeepsEverythingElse) {
  ImageBytes plain = halves_jpeg(40, 20);
  TempDir dir;
  write_bytes(dir / "tagged.jpg", plain);
  add_exif_orientation(dir / "tagged.jpg");  // its own tag says 6
  ImageBytes tagged = read_bytes(dir / "tagged.jpg");
  struct Case {
    const ImageBytes* source;
    int orientation;
    int shown_tag;  // 0: no tag
    // The size once the tag is applied: 8 is a quarter turn and swaps 40 x 20 to 20 x 40, while 3
    // is a half turn and keeps it.
    std::size_t width, height;
  } cases[] = {
      {&plain, 1, 0, 40, 20},  {&plain, 8, 8, 20, 40},  {&plain, 3, 3, 40, 20},
      {&tagged, 1, 0, 40, 20}, {&tagged, 3, 3, 40, 20}, {&plain, 0, 0, 40, 20},
  };
  for (const auto& c : cases) {
    auto out = jpeg_with_orientation(*c.source, c.orientation);
    ASSERT_TRUE(out) << out.error();
    Shown s = shown(*out);
    EXPECT_EQ(s.orientation, c.shown_tag) << c.orientation;
    EXPECT_EQ(std::make_pair(s.width, s.height), std::make_pair(c.width, c.height)) << c.orientation;
    // The scan itself is untouched.
    EXPECT_TRUE(std::equal(plain.end() - 64, plain.end(), out->end() - 64)) << c.orientation;
  }
  // Thirty bytes end among the header segments, before the scan.
  ImageBytes cut(plain.begin(), plain.begin() + 30);
  ImageBytes bad_length = plain;
  // Bytes 4 and 5 are the length of the first segment, after the two-byte start marker and the
  // segment's own marker. 0xffff claims 65535 bytes, far more than this small picture holds.
  bad_length[4] = 0xff, bad_length[5] = 0xff;
  for (const ImageBytes& broken :
       {ImageBytes{}, ImageBytes{0xff, 0xd8}, ImageBytes{'G', 'I', 'F', '8'}, cut, bad_length})
    EXPECT_FALSE(jpeg_with_orientation(broken, 6)) << broken.size();
}

}  // namespace
