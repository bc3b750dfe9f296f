// Thumbnails made from less than the whole picture: JPEG read at a reduced
// DCT scale, a RAW file's embedded preview or half-size development, a
// HEIC file's own thumbnail. The result must still be exactly the size the
// full picture gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/dng_writer.h"
#include "imaging/heif_decode.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"
#include "imaging/thumbnail.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// Channels run from 0 to 255; color_at leaves all three at -1 when the image cannot be read, a
// value that neither reddish nor bluish accepts.
struct Rgb {
  int r, g, b;
};

// An image whose left half is red and right half blue, so a turn shows.
ImageBytes halves(std::size_t width, std::size_t height, const char* format) {
  std::vector<std::uint8_t> px(width * height * 3);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &px[(y * width + x) * 3];
      // Integer division gives the middle column of an odd width to the blue half: at width 641
      // columns 0 to 319 are red and 320 to 640 blue. The tests sample well away from that edge.
      bool left = x < width / 2;
      p[0] = left ? 230 : 20, p[1] = 20, p[2] = left ? 20 : 230;
    }
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
  // functions returning void.
  EXPECT_TRUE(MagickConstituteImage(wand, width, height, "RGB", CharPixel, px.data()));
  MagickSetImageFormat(wand, format);
  std::size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  // The bytes are copied out before the blob goes back to ImageMagick, which allocated it and must
  // free it with its own call.
  ImageBytes out(blob, blob + length);
  MagickRelinquishMemory(blob);
  DestroyMagickWand(wand);
  return out;
}

// A JPEG given an APP1 Exif segment with this orientation value.
ImageBytes with_orientation(ImageBytes jpeg, int orientation) {
  // The explicit lengths matter: built from the literal alone, each string would end at its first
  // NUL byte. The pieces add up to 8 + 2 + 8 + 4 + 4 = 26 bytes, in little-endian order as the
  // leading II says.
  std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                     std::string("\x12\x01\x03\0\x01\0\0\0", 8) + char(orientation) + std::string(3, '\0') +
                     std::string(4, '\0');
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 + 2 = 34. It is
  // written high byte first, unlike the Exif data inside.
  std::size_t length = payload.size() + 2;
  std::string app1 = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
  // The segment goes in straight after the two-byte start-of-image marker, so the input must be a
  // complete JPEG stream.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// The colour at a fraction of the image's width and height.
Rgb color_at(const ImageBytes& bytes, double fx, double fy) {
  MagickWand* wand = NewMagickWand();
  Rgb c{-1, -1, -1};
  if (MagickReadImageBlob(wand, bytes.data(), bytes.size())) {
    PixelWand* p = NewPixelWand();
    // Scaling by width - 1 and height - 1 keeps a fraction of 1.0 on the last pixel instead of one
    // past it.
    MagickGetImagePixelColor(wand, ssize_t(fx * (MagickGetImageWidth(wand) - 1)),
                             ssize_t(fy * (MagickGetImageHeight(wand) - 1)), p);
    c = {int(PixelGetRed(p) * 255), int(PixelGetGreen(p) * 255), int(PixelGetBlue(p) * 255)};
    DestroyPixelWand(p);
  }
  DestroyMagickWand(wand);
  return c;
}
// The limits leave wide room for JPEG loss around the painted values 230 and 20. A grey passes
// neither test, since its red and blue are about equal and cannot lie on both sides of the gap
// from 100 to 150.
bool reddish(Rgb c) { return c.r > 150 && c.b < 100; }
bool bluish(Rgb c) { return c.b > 150 && c.r < 100; }

// max_size bounds the longer side, and 0 sets no bound.
pelura::Result<pelura::ThumbnailImage> thumb(const fs::path& path, std::uint32_t max_size) {
  return create_thumbnail(path.string(), max_size);
}

// The reader may return more than the hint but not less on either side, and it picks the smallest
// scale that manages this.
TEST(ThumbnailShrink, JpegReadAtAReducedScaleStillCoversTheHint) {
  ImageBytes jpeg = halves(1600, 1200, "JPEG");
  // The scales go by halves. From 1600 x 1200, an eighth is 200 x 150, so a hint one pixel wider
  // needs a quarter. In 800 x 10 the width alone decides, and 801 x 600 goes to the full size,
  // although five eighths would cover it.
  struct Case {
    std::size_t hint_w, hint_h, w, h;
  } cases[] = {
      {200, 150, 200, 150}, {201, 150, 400, 300}, {100, 100, 200, 150}, {800, 10, 800, 600}, {801, 600, 1600, 1200}};
  for (const auto& c : cases) {
    Result<magick::Wand> read = magick::read_jpeg_at_least(jpeg, c.hint_w, c.hint_h);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(magick::image_width(read->get()), c.w) << c.hint_w << "x" << c.hint_h;
    EXPECT_EQ(magick::image_height(read->get()), c.h) << c.hint_w << "x" << c.hint_h;
  }
}

// The expected size is worked out from the full dimensions, so any rounding left over from a
// reduced read would show as a pixel too many or too few. Most sides are odd to provoke that.
TEST(ThumbnailShrink, JpegThumbnailHasTheExactSizeOfTheWholeImage) {
  TempDir dir;
  struct Case {
    std::uint32_t w, h;
    int orientation;
    std::uint32_t max;
  } cases[] = {
      {2001, 1335, 1, 280}, {2001, 1335, 6, 280}, {1335, 2001, 8, 281}, {1999, 1333, 6, 120},
      {1023, 767, 1, 1000}, {801, 3, 1, 100},     {641, 479, 6, 0},     {2001, 1335, 8, 61},
  };
  for (const auto& c : cases) {
    fs::path path =
        dir / ("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + "-" + std::to_string(c.orientation) + ".jpg");
    write_bytes(path, with_orientation(halves(c.w, c.h, "JPEG"), c.orientation));
    // Exif orientations 5 to 8 swap the sides. A 2001 x 1335 file with orientation 6 is shown as
    // 1335 x 2001, so the target must be computed from the swapped pair.
    const bool turned = c.orientation >= 5;
    auto [tw, th] = thumbnail_target_size(turned ? c.h : c.w, turned ? c.w : c.h, c.max);
    pelura::Result<pelura::ThumbnailImage> out = thumb(path, c.max);
    ASSERT_TRUE(out) << path << ": " << out.error();
    Described d = describe(out->bytes);
    EXPECT_EQ(d.format, "JPEG");
    EXPECT_EQ(d.width, tw) << path << " max " << c.max;
    EXPECT_EQ(d.height, th) << path << " max " << c.max;
    // This leaves out the colours of the 801 x 3 case, whose thumbnail is too flat to sample; its
    // size has been checked by now.
    if (c.h < 100) continue;
    // Left (red) turns to the top for 6 and to the bottom for 8.
    Rgb first = color_at(out->bytes, turned ? 0.5 : 0.1, turned ? 0.1 : 0.5);
    Rgb last = color_at(out->bytes, turned ? 0.5 : 0.9, turned ? 0.9 : 0.5);
    // With orientation 8 the sample near the top is the blue one. Swapping here lets the same two
    // checks serve each orientation.
    if (c.orientation == 8) std::swap(first, last);
    EXPECT_TRUE(reddish(first)) << path << " " << first.r << "," << first.g << "," << first.b;
    EXPECT_TRUE(bluish(last)) << path << " " << last.r << "," << last.g << "," << last.b;
  }
}

// A 64 x 48 mosaic that develops to a dull grey, never to red or blue.
std::vector<std::uint16_t> grey_mosaic() { return std::vector<std::uint16_t>(64 * 48, 20000); }

// The preview is red and blue while the mosaic is grey, so the colours of a thumbnail tell which
// of the two it was made from; size alone could not.
TEST(ThumbnailShrink, RawUsesItsPreviewWhenLargeEnoughAndIsTurnedByTheRawOrientation) {
  TempDir dir;
  // The preview's own JPEG has no orientation: only the RAW's counts.
  write_bytes(dir / "large.dng", DngWriter::make(64, 48, grey_mosaic(), halves(160, 120, "JPEG"), 160, 120, 6));
  write_bytes(dir / "small.dng", DngWriter::make(64, 48, grey_mosaic(), halves(16, 12, "JPEG"), 16, 12, 6));
  // Empty bytes and a 0 x 0 size stand for a RAW that carries no preview.
  write_bytes(dir / "none.dng", DngWriter::make(64, 48, grey_mosaic(), {}, 0, 0, 6));
  struct Case {
    const char* name;
    std::uint32_t max;
    std::size_t w, h;
    // Whether the red and blue preview is expected as the source, rather than the grey
    // development.
    bool preview;
  } cases[] = {
      {"large.dng", 32, 24, 32, true},   // preview 160 >= 32
      {"large.dng", 0, 48, 64, true},    // no bound: the RAW's own size, from the preview
      {"large.dng", 160, 48, 64, true},  // the RAW is smaller than the bound
      {"small.dng", 32, 24, 32, false},  // preview 16 < 32: half-size development
      {"none.dng", 32, 24, 32, false},
      {"none.dng", 280, 48, 64, false},  // half size (24 x 32) brought to the RAW's size
  };
  // The size as shown is the turned one; as stored, the mosaic's.
  std::string none = read_text(dir / "none.dng");
  ImageBytes none_bytes(none.begin(), none.end());
  // The flag asks for the size after the turn. Orientation 6 makes the 64 x 48 mosaic 48 x 64, and
  // passing false gives the stored sides back.
  auto shown = raw_image_size(none_bytes, true);
  ASSERT_TRUE(shown);
  EXPECT_EQ(std::make_pair(shown->width, shown->height), std::make_pair(48u, 64u));
  auto stored = raw_image_size(none_bytes, false);
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::make_pair(stored->width, stored->height), std::make_pair(64u, 48u));
  for (const auto& c : cases) {
    pelura::Result<pelura::ThumbnailImage> out = thumb(dir / c.name, c.max);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    Described d = describe(out->bytes);
    EXPECT_EQ(d.format, "JPEG") << c.name;
    EXPECT_EQ(d.width, c.w) << c.name << " max " << c.max;
    EXPECT_EQ(d.height, c.h) << c.name << " max " << c.max;
    // Orientation 6 moves the preview's red left half to the top, so the samples are taken along
    // the vertical middle line.
    Rgb top = color_at(out->bytes, 0.5, 0.1), bottom = color_at(out->bytes, 0.5, 0.9);
    if (c.preview) {
      EXPECT_TRUE(reddish(top)) << c.name << " max " << c.max;
      EXPECT_TRUE(bluish(bottom)) << c.name << " max " << c.max;
    } else {
      EXPECT_FALSE(reddish(top) || bluish(top) || bluish(bottom)) << c.name << " max " << c.max;
    }
  }
}

// The shell's exit status is 0 when it finds the program; the HEIC tests skip themselves
// otherwise.
bool have_heif_enc() { return std::system("command -v heif-enc >/dev/null 2>&1") == 0; }

// A HEIC file made by heif-enc from a halves PNG, with its own thumbnail
// when thumb_size is not 0.
fs::path make_heic(const TempDir& dir, const std::string& name, std::size_t w, std::size_t h, int thumb_size,
                   const std::string& options = "") {
  fs::path png = dir / (name + ".png"), heic = dir / name;
  write_bytes(png, halves(w, h, "PNG24"));  // heif-enc misreads 2-bit palette PNGs
  // The options are pasted in unquoted so that they can hold several words, such as "-p
  // chroma=444". Both paths stand in single quotes and so must not contain one themselves. A
  // thumb_size of 0 leaves out -t.
  std::string cmd = "heif-enc -q 90 " + options + " " +
                    (thumb_size ? "-t " + std::to_string(thumb_size) + " " : std::string()) + "-o '" + heic.string() +
                    "' '" + png.string() + "' >/dev/null 2>&1";
  // A failed run is reported here, yet the path is still returned, so the caller's own checks will
  // fail after it.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return heic;
}

TEST(ThumbnailShrink, HeicPicksItsOwnThumbnailOnlyWhenItCoversTheTarget) {
  if (!have_heif_enc()) GTEST_SKIP() << "heif-enc is not installed";
  TempDir dir;
  fs::path heic = make_heic(dir, "with-thumb.heic", 640, 480, 96);
  ImageBytes bytes;
  {
    std::string text = read_text(heic);
    bytes.assign(text.begin(), text.end());
  }
  HeifReader reader;
  auto opened = reader.open(bytes);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(reader.width(), 640u);
  EXPECT_EQ(reader.height(), 480u);
  struct Case {
    // The file's own thumbnail is 96 x 72. A longer side of 96 is still covered and 97 is not. A
    // request of 0 means no bound, which a thumbnail cannot satisfy, so it also yields nothing.
    std::uint32_t longer, w, h;  // 0 x 0: no thumbnail covers
  } cases[] = {{60, 96, 72}, {96, 96, 72}, {97, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    std::optional<HeifPicture> out = reader.decode_thumbnail_covering(c.longer);
    EXPECT_EQ(out ? out->width : 0u, c.w) << c.longer;
    EXPECT_EQ(out ? out->height : 0u, c.h) << c.longer;
  }
  // The same reader must still deliver the full picture after its thumbnail has been asked for,
  // both with and without success.
  Result<HeifPicture> primary = reader.decode_primary();
  ASSERT_TRUE(primary) << primary.error();
  EXPECT_EQ(primary->width, 640u);
}

// Which source was used is read from what remains afterwards: a copy still waiting means that the
// thumbnail came from elsewhere.
TEST(ThumbnailShrink, AHeicWithoutItsOwnThumbnailIsShrunkFromTheLaunchsScreenCopy) {
  if (!have_heif_enc()) GTEST_SKIP() << "heif-enc is not installed";
  TempDir dir;
  const std::string plain = make_heic(dir, "plain.heic", 641, 481, 0).string();
  const std::string own = make_heic(dir, "own.heic", 641, 481, 96).string();
  struct Case {
    const char* what;
    std::string path;
    // True when the thumbnail must consume the screen copy. The 96-pixel thumbnail in own.heic
    // covers the 60 asked for, so there the copy stays unused.
    bool copy_used;
  } cases[] = {
      {"no thumbnail of its own", plain, true},
      {"its own thumbnail covers", own, false},
  };
  for (const auto& c : cases) {
    // 641 x 481 fitted into 300 x 300 needs half of it (4/8): a 321 x 241 copy.
    begin_display_prefetch(c.path, ScreenBox{300, 300})();
    // The display's take does not use up the thumbnail's chance: the picture is still on offer to
    // take_prefetch_for_thumbnail afterwards.
    ASSERT_TRUE(take_display_prefetch(c.path, ScreenBox{300, 300}).has_value()) << c.what;
    pelura::Result<pelura::ThumbnailImage> out = thumb(c.path, 60);
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    Described d = describe(out->bytes);
    EXPECT_EQ(d.width, 60u) << c.what;
    EXPECT_EQ(d.height, 45u) << c.what;
    EXPECT_TRUE(reddish(color_at(out->bytes, 0.1, 0.5))) << c.what;
    EXPECT_TRUE(bluish(color_at(out->bytes, 0.9, 0.5))) << c.what;
    // The copy is handed out once: whoever used it took it.
    EXPECT_EQ(take_prefetch_for_thumbnail(c.path).has_value(), !c.copy_used) << c.what;
  }
}

// Each format goes through three rounds in this order: a thumbnail from the waiting copy, one from
// the file after the copy has gone, and one too large for a fresh copy. The second round depends
// on the first having consumed it.
TEST(ThumbnailShrink, APsdOrTiffIsShrunkFromTheLaunchsScreenCopy) {
  TempDir dir;
  for (const auto& [name, format] : {std::pair{"layers.psd", "PSD"}, std::pair{"scan.tif", "TIFF"}}) {
    const std::string path = (dir / name).string();
    write_bytes(path, halves(640, 480, format));
    // Fitted into 300 x 300: a 300 x 225 copy, which the display takes first.
    begin_display_prefetch(path, ScreenBox{300, 300})();
    ASSERT_TRUE(take_display_prefetch(path, ScreenBox{300, 300}).has_value()) << name;
    // The 300 x 225 copy covers the 60 x 45 target, so this request is expected to use it up.
    pelura::Result<pelura::ThumbnailImage> out = thumb(path, 60);
    ASSERT_TRUE(out) << name << ": " << out.error();
    Described d = describe(out->bytes);
    EXPECT_EQ(d.width, 60u) << name;
    EXPECT_EQ(d.height, 45u) << name;
    EXPECT_TRUE(reddish(color_at(out->bytes, 0.1, 0.5))) << name;
    EXPECT_TRUE(bluish(color_at(out->bytes, 0.9, 0.5))) << name;
    // The thumbnail took the copy; nothing is left to take.
    EXPECT_FALSE(take_prefetch_for_thumbnail(path).has_value()) << name;
    // Without a copy, the file itself.
    pelura::Result<pelura::ThumbnailImage> again = thumb(path, 60);
    ASSERT_TRUE(again) << name << ": " << again.error();
    EXPECT_EQ(describe(again->bytes).width, 60u) << name;
    // A copy smaller than the thumbnail asked for leaves it to the file.
    begin_display_prefetch(path, ScreenBox{300, 300})();
    // A bound of 400 asks for 400 x 300 from a 640 x 480 picture, more than the 300 x 225 copy
    // holds on either side.
    pelura::Result<pelura::ThumbnailImage> larger = thumb(path, 400);
    ASSERT_TRUE(larger) << name << ": " << larger.error();
    EXPECT_EQ(describe(larger->bytes).width, 400u) << name;
    EXPECT_EQ(describe(larger->bytes).height, 300u) << name;
  }
}

TEST(ThumbnailShrink, AHeicScreenCopyMadeFromItsOwnPlanesKeepsItsColoursInPlace) {
  if (!have_heif_enc()) GTEST_SKIP() << "heif-enc is not installed";
  TempDir dir;
  // Odd sides put a cut-off column and row at the edges of the chroma planes: at one sample per 2
  // x 2 pixels they measure 601 x 401. Treating them as exact halves of the luma could shift the
  // colours.
  const fs::path heic = make_heic(dir, "planes.heic", 1201, 801, 0);
  ImageBytes bytes;
  {
    std::string text = read_text(heic);
    bytes.assign(text.begin(), text.end());
  }
  HeifReader reader;
  ASSERT_TRUE(reader.open(bytes));
  // Without this, a file of another chroma layout could take a different route and the test would
  // pass without touching the planes.
  ASSERT_TRUE(reader.primary_is_jpeg_ycc420()) << "the copy is to come from the planes";
  // Fitted into 500 x 500: 500 x 334, the luma shrunk by 2 and resampled, the chroma likewise.
  auto copy = decode_image_for_display(heic.string(), false, false, ScreenBox{500, 500});
  ASSERT_TRUE(copy.has_value()) << copy.error();
  Described d = describe(**copy);
  EXPECT_EQ(d.format, "JPEG");
  EXPECT_EQ(d.width, 500u);
  // 801 x 500 / 1201 is 333.47, and the screen copy's side is expected rounded up. Thumbnails
  // round differently: 481 x 60 / 641 is 45.02 and gives 45.
  EXPECT_EQ(d.height, 334u);
  EXPECT_TRUE(reddish(color_at(**copy, 0.1, 0.5)));
  EXPECT_TRUE(bluish(color_at(**copy, 0.9, 0.5)));
}

TEST(ThumbnailShrink, HeicThumbnailHasTheExactSizeAndTheDisplayIsThePrimaryImage) {
  if (!have_heif_enc()) GTEST_SKIP() << "heif-enc is not installed";
  TempDir dir;
  fs::path with_thumb = make_heic(dir, "a.heic", 641, 481, 96);
  fs::path plain = make_heic(dir, "b.heic", 641, 481, 0);
  // A bound of 60 is covered by the 96-pixel thumbnail in a.heic, but 280 is not and needs the
  // primary image. For b.heic there is nothing but the primary image, and 0 keeps its full size.
  struct Case {
    fs::path path;
    std::uint32_t max;
    std::size_t w, h;
  } cases[] = {{with_thumb, 60, 60, 45}, {with_thumb, 280, 280, 210}, {plain, 60, 60, 45}, {plain, 0, 641, 481}};
  for (const auto& c : cases) {
    pelura::Result<pelura::ThumbnailImage> out = thumb(c.path, c.max);
    ASSERT_TRUE(out) << c.path << ": " << out.error();
    Described d = describe(out->bytes);
    EXPECT_EQ(d.format, "JPEG");
    EXPECT_EQ(d.width, c.w) << c.path << " max " << c.max;
    EXPECT_EQ(d.height, c.h) << c.path << " max " << c.max;
    EXPECT_TRUE(reddish(color_at(out->bytes, 0.1, 0.5))) << c.path << " max " << c.max;
    EXPECT_TRUE(bluish(color_at(out->bytes, 0.9, 0.5))) << c.path << " max " << c.max;
  }

  Result<ImageBytes> shown = convert_heic_to_jpeg(plain.string());
  ASSERT_TRUE(shown) << shown.error();
  Described d = describe(*shown);
  EXPECT_EQ(d.format, "JPEG");
  EXPECT_EQ(d.width, 641u);
  EXPECT_EQ(d.height, 481u);
  EXPECT_TRUE(reddish(color_at(*shown, 0.1, 0.5)));
  EXPECT_TRUE(bluish(color_at(*shown, 0.9, 0.5)));

  // The JPEG keeps the HEVC stream's chroma resolution.
  fs::path full_chroma = make_heic(dir, "c.heic", 64, 48, 0, "-p chroma=444");
  // The first factor is for luma. 2x2 beside 1x1 means that chroma has half the resolution each
  // way, as in 4:2:0; equal factors mean full chroma, as in 4:4:4.
  for (const auto& [path, sampling] : {std::pair{plain, "2x2,1x1,1x1"}, std::pair{full_chroma, "1x1,1x1,1x1"}}) {
    Result<ImageBytes> out = convert_heic_to_jpeg(path.string());
    ASSERT_TRUE(out) << out.error();
    MagickWand* wand = NewMagickWand();
    ASSERT_TRUE(MagickReadImageBlob(wand, out->data(), out->size()));
    char* factor = MagickGetImageProperty(wand, "jpeg:sampling-factor");
    // The property can be absent, which gives a null pointer; the empty string then fails the
    // comparison instead of crashing the test.
    EXPECT_EQ(std::string(factor ? factor : ""), sampling) << path;
    MagickRelinquishMemory(factor);
    DestroyMagickWand(wand);
  }

  // The first 300 bytes keep the start of a real HEIC but lose most of the file, so the failure
  // comes from damage and not from an unknown format.
  write_bytes(dir / "cut.heic", read_text(plain).substr(0, 300));
  write_bytes(dir / "not.heic", std::string("this is not a HEIF file at all, just text"));
  for (const char* name : {"cut.heic", "not.heic", "missing.heic"}) {
    Result<ImageBytes> bad = convert_heic_to_jpeg((dir / name).string());
    // Finding the prefix at position 0 is a starts-with test. The detail after it differs from
    // failure to failure and is left open.
    EXPECT_EQ(bad.error().rfind("HEIC 读取失败: ", 0), 0u) << name << ": " << bad.error();
    ::testing::internal::CaptureStdout();
    // The caller gets one general message, while the reason goes to standard output with the
    // file's path. That output is captured so both halves can be checked.
    pelura::Result<pelura::ThumbnailImage> failed = thumb(dir / name, 60);
    std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed.error(), "无法创建缩略图") << name;
    EXPECT_EQ(line.rfind("HEIC thumbnail failed for " + (dir / name).string() + ": ", 0), 0u) << line;
  }
}

TEST(ThumbnailShrink, BoxShrinkAveragesWholeAndCutOffBlocks) {
  // 5 x 3 grey ramp shrunk by 2: blocks of 2 x 2, the last column and row
  // averaging what they hold.
  std::vector<std::uint8_t> px = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140};
  // The arguments after the data are the bytes per row, width, height, channels and factor.
  Raster r = box_shrink(px.data(), 5, 5, 3, 1, 2);
  ASSERT_EQ(r.width, 3u);
  ASSERT_EQ(r.height, 2u);
  // The first block is (0 + 10 + 50 + 60) / 4 = 30. The last column holds two pixels, (40 + 90) /
  // 2 = 65, and the corner just one, 140. Dividing by 4 there would darken the edges.
  EXPECT_EQ(r.pixels, (std::vector<std::uint8_t>{30, 50, 65, 105, 125, 140}));
  // The factor is rounded down so that the shrunk picture still covers the target: 6000 / 280 is
  // 21.4, and 22 would leave about 273 pixels. It never falls below 1, which is also the answer
  // for a target of 0.
  EXPECT_EQ(shrink_factor(6000, 4000, 280, 187), 21u);
  EXPECT_EQ(shrink_factor(300, 200, 280, 187), 1u);
  EXPECT_EQ(shrink_factor(100, 100, 0, 0), 1u);
}

// In the 3 to 2 case the middle pixel is split between both outputs: (0 + 90 / 2) / 1.5 = 30 and
// (90 / 2 + 180) / 1.5 = 150. The two-channel case keeps its second channel at 9 throughout, so
// any mixing of channels would show.
TEST(ThumbnailShrink, AreaResizeAveragesWhatEachPixelCoversPartlyCoveredOnesByTheirShare) {
  struct Case {
    const char* what;
    std::uint32_t width, height, channels, target_width, target_height;
    std::vector<std::uint8_t> in, out;
  } cases[] = {
      // Each output pixel covers one and a half of the source's.
      {"3 to 2", 3, 1, 1, 2, 1, {0, 90, 180}, {30, 150}},
      {"3 to 2 down", 1, 3, 1, 1, 2, {0, 90, 180}, {30, 150}},
      {"both ways, per channel",
       3,
       3,
       2,
       2,
       2,
       {0, 9, 90, 9, 180, 9, 0, 9, 90, 9, 180, 9, 0, 9, 90, 9, 180, 9},
       {30, 9, 150, 9, 30, 9, 150, 9}},
      {"a whole factor is the box mean", 4, 2, 1, 2, 1, {0, 10, 20, 30, 40, 50, 60, 70}, {25, 45}},
      {"the same size", 2, 1, 1, 2, 1, {7, 8}, {7, 8}},
      {"never enlarged", 2, 1, 1, 5, 3, {7, 8}, {7, 8}},
  };
  for (const auto& c : cases) {
    Raster r = area_resize(c.in.data(), std::size_t(c.width) * c.channels, c.width, c.height, c.channels,
                           c.target_width, c.target_height);
    // A 5 x 3 target for a 2 x 1 source must leave the size at 2 x 1, which this product catches
    // even if the pixels agree.
    EXPECT_EQ(r.width * r.height * r.channels, c.out.size()) << c.what;
    EXPECT_EQ(r.pixels, c.out) << c.what;
  }
}

// Ten requests share each file, and each of the fifty has its own bound from 60 to 109, so an
// answer handed to the wrong request would have the wrong size.
TEST(ThumbnailShrink, FiftyRequestsAtOnceAllAnswer) {
  TempDir dir;
  const int files = 5;
  for (int i = 0; i < files; ++i) write_bytes(dir / (std::to_string(i) + ".jpg"), halves(3000, 2000, "JPEG"));
  std::atomic<int> good{0};
  // Sized in advance so that each thread writes its own element without a lock; growing the vector
  // from the threads would be a data race.
  std::vector<std::string> errors(50);
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&, i] {
      const std::uint32_t max = 60 + std::uint32_t(i);
      auto out = create_thumbnail((dir / (std::to_string(i % files) + ".jpg")).string(), max);
      auto [tw, th] = thumbnail_target_size(3000, 2000, max);
      Described d = !out ? Described{} : describe(out->bytes);
      if (!out) errors[std::size_t(i)] = out.error();
      else if (d.width == tw && d.height == th) ++good;
      else
        errors[std::size_t(i)] =
            "got " + std::to_string(d.width) + " x " + std::to_string(d.height) + " for " + std::to_string(max);
    });
  // The threads hold references to the folder, the counter and the errors, so all must be joined
  // before the results are read or the folder goes.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 50);
  for (const auto& e : errors) EXPECT_EQ(e, "");
}

}  // namespace
