// Screen copies: a large JPEG reduced by the decoder's own scaling to what
// the screen shows, keeping its orientation and colour profile.
#include "imaging/screen_copy.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/dng_writer.h"
#include "imaging/formats/support.h"
#include "imaging/image_size.h"
#include "imaging/jpeg_encode.h"
#include "imaging/jpeg_header.h"
#include "imaging/raw_decode.h"
#include "support/child_memory.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

ImageBytes gradient_jpeg(std::uint32_t width, std::uint32_t height, const ImageBytes& icc = {}) {
  std::vector<std::uint8_t> px(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t((i / 3 % width) * 255 / width);
  auto out = encode_jpeg({px.data(), std::size_t(width) * 3, width, height, 3}, 90, icc);
  EXPECT_TRUE(out.has_value());
  return out.has_value() ? out.value() : ImageBytes{};
}

struct Header {
  std::uint32_t width = 0, height = 0;
  ImageBytes icc;
};

Header header_of(const ImageBytes& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(&info, TRUE);
  Header h{info.image_width, info.image_height, {}};
  JOCTET* icc = nullptr;
  unsigned size = 0;
  if (jpeg_read_icc_profile(&info, &icc, &size)) h.icc.assign(icc, icc + size);
  free(icc);
  jpeg_destroy_decompress(&info);
  return h;
}

void put_be16(ImageBytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// A segment: its marker, its length and its body.
void put_segment(ImageBytes& out, std::uint8_t marker, const ImageBytes& body) {
  out.push_back(0xff);
  out.push_back(marker);
  put_be16(out, std::uint32_t(body.size()) + 2);
  out.insert(out.end(), body.begin(), body.end());
}

// A big-endian orientation entry of the EXIF directory.
ImageBytes orientation_entry(std::uint16_t value) {
  return {0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, std::uint8_t(value >> 8), std::uint8_t(value), 0, 0};
}

// An "Exif" APP1 body whose directory claims `count` entries and holds `entries`.
ImageBytes exif_body(std::uint16_t count, const ImageBytes& entries) {
  ImageBytes body = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08};
  put_be16(body, count);
  body.insert(body.end(), entries.begin(), entries.end());
  return body;
}

// The segments before the frame, then a 320 x 200 frame header.
ImageBytes jpeg_head(const std::vector<std::pair<std::uint8_t, ImageBytes>>& segments) {
  ImageBytes out = {0xff, 0xd8};
  for (const auto& [marker, body] : segments) put_segment(out, marker, body);
  put_segment(out, 0xc0, {0x08, 0x00, 0xc8, 0x01, 0x40, 0x01, 0x01, 0x11, 0x00});
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

}  // namespace

TEST(ScreenCopy, EighthsCoverTheFittedPicture) {
  struct Case {
    std::uint32_t width, height;
    ScreenBox box;
    std::uint32_t eighths;
  } cases[] = {
      {6000, 4000, {1920, 1080}, 3},   // fitted 1620 x 1080 needs 0.27: 3/8
      {6000, 4000, {1500, 1000}, 2},   // exactly a quarter
      {6000, 4000, {1501, 1001}, 3},   // a pixel more than a quarter
      {4000, 6000, {1920, 1080}, 2},   // upright: the height decides
      {30000, 2000, {1920, 1080}, 1},  // a panorama: never below an eighth
      {1000, 800, {1920, 1080}, 8},    // smaller than the screen
      {6000, 4000, {0, 1080}, 8},      // no box
  };
  for (const auto& c : cases)
    EXPECT_EQ(screen_copy_eighths(c.width, c.height, c.box), c.eighths) << c.width << "x" << c.height;
}

TEST(ScreenCopy, TheFitIsThePictureFittedIntoTheBoxRoundedUp) {
  struct Case {
    std::uint32_t width, height;
    ScreenBox box;
    ImageSize fit;
  } cases[] = {
      {6000, 4000, {1920, 1200}, {1800, 1200}},  // the height decides
      {6000, 4000, {1000, 1000}, {1000, 667}},   // 666.7 rounds up
      {4000, 6000, {1920, 1080}, {720, 1080}},   // upright
      {30000, 20, {1920, 1080}, {1920, 2}},      // a sliver keeps a row above its 1.3
      {1000, 800, {1920, 1080}, {1000, 800}},    // smaller than the box
      {6000, 4000, {0, 1080}, {6000, 4000}},     // no box
  };
  for (const auto& c : cases) {
    const ImageSize fit = screen_fit_size(c.width, c.height, c.box);
    EXPECT_EQ(fit.width, c.fit.width) << c.width << "x" << c.height;
    EXPECT_EQ(fit.height, c.fit.height) << c.width << "x" << c.height;
  }
}

TEST(ScreenCopy, ReducesALargePhotoKeepingItsProfile) {
  const ImageBytes icc(3000, 7);  // not a real profile: only its bytes are carried over
  auto copy = jpeg_screen_copy(gradient_jpeg(1600, 1200, icc), {400, 300});
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->eighths, 2u);
  Header h = header_of(copy->bytes);
  EXPECT_EQ(h.width, 400u);
  EXPECT_EQ(h.height, 300u);
  EXPECT_EQ(h.icc, icc);
  EXPECT_EQ(jpeg_exif_orientation(copy->bytes), 1);
}

TEST(ScreenCopy, TheDecodersEighthsAreResampledToThePictureFittedIntoTheBox) {
  struct Case {
    ScreenBox box;
    std::uint32_t width, height;
    double scale;
  } cases[] = {
      {{500, 500}, 500, 375, 0.3125},  // decoded at 3/8 (600 x 450), then resampled
      {{400, 300}, 400, 300, 0.25},    // exactly 2/8: nothing to resample
      {{1000, 700}, 934, 700, 0.58375},
  };
  const ImageBytes photo = gradient_jpeg(1600, 1200);
  for (const auto& c : cases) {
    auto copy = jpeg_screen_copy(photo, c.box);
    ASSERT_TRUE(copy.has_value()) << c.box.width;
    Header h = header_of(copy->bytes);
    EXPECT_EQ(h.width, c.width) << c.box.width;
    EXPECT_EQ(h.height, c.height) << c.box.width;
    EXPECT_NEAR(copy->scale, c.scale, 1e-9) << c.box.width;
  }
}

TEST(ScreenCopy, AnUprightPhotoIsMeasuredAsShownAndKeepsItsOrientation) {
  auto turned = jpeg_with_orientation(gradient_jpeg(1600, 1200), 6);
  ASSERT_TRUE(turned.has_value());
  ASSERT_EQ(jpeg_exif_orientation(*turned), 6);
  // Shown 1200 x 1600 in a 300 x 400 box: a quarter.
  auto copy = jpeg_screen_copy(*turned, {300, 400});
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->eighths, 2u);
  Header h = header_of(copy->bytes);
  EXPECT_EQ(h.width, 400u);
  EXPECT_EQ(h.height, 300u);
  EXPECT_EQ(jpeg_exif_orientation(copy->bytes), 6);
}

TEST(ScreenCopy, GivesNoCopyWhereTheFileItselfMustServe) {
  const ImageBytes photo = gradient_jpeg(1600, 1200);
  const ImageBytes cut(photo.begin(), photo.begin() + std::ptrdiff_t(photo.size() / 2));
  ImageBytes damaged = photo;
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = 0xff;
  struct Case {
    const char* what;
    ImageBytes bytes;
    ScreenBox box;
  } cases[] = {
      {"no larger than the screen", photo, {1920, 1080}},
      {"cut off", cut, {400, 300}},
      {"damaged", damaged, {400, 300}},
      {"not a JPEG", ImageBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, {400, 300}},
      {"empty", ImageBytes{}, {400, 300}},
  };
  for (const auto& c : cases) EXPECT_FALSE(jpeg_screen_copy(c.bytes, c.box).has_value()) << c.what;
}

TEST(ScreenCopy, DisplayRequestsWithAScreenAnswerTheCopyOnlyForLargeJpegs) {
  TempDir dir;
  const ImageBytes photo = gradient_jpeg(1600, 1200);
  write_bytes(dir / "big.jpg", photo);
  write_bytes(dir / "named.png", photo);

  auto reduced = decode_image_for_display((dir / "big.jpg").string(), false, false, ScreenBox{400, 300});
  ASSERT_TRUE(reduced.has_value());
  EXPECT_EQ(header_of(**reduced).width, 400u);
  // Without a screen, or when the screen is larger, the file's own bytes.
  for (auto fit : {std::optional<ScreenBox>{}, std::optional<ScreenBox>{ScreenBox{1920, 1080}}}) {
    auto own = decode_image_for_display((dir / "big.jpg").string(), false, false, fit);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(**own, photo);
  }
  // Only JPEG names are reduced: a PNG name keeps its bytes (the page sniffs them).
  auto other = decode_image_for_display((dir / "named.png").string(), false, false, ScreenBox{400, 300});
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(**other, photo);
}

TEST(ScreenCopy, ALaunchPrefetchServesTheRequestsItsCopyCovers) {
  TempDir dir;
  const std::string big = (dir / "big.jpg").string(), small = (dir / "small.jpg").string();
  write_bytes(big, gradient_jpeg(1600, 1200));
  write_bytes(small, gradient_jpeg(160, 120));
  const ScreenBox screen{400, 300};
  // The copy for the screen (400 x 300) serves the screen and any smaller window on it.
  for (ScreenBox window : {screen, ScreenBox{200, 150}, ScreenBox{390, 100}}) {
    begin_display_prefetch(big, screen)();
    auto taken = take_display_prefetch(big, window);
    ASSERT_TRUE(taken.has_value()) << window.width;
    EXPECT_EQ(header_of(**taken).width, 400u);
  }
  // Not a larger box, nor a request for the whole photo.
  for (auto other : {std::optional<ScreenBox>{}, std::optional<ScreenBox>{ScreenBox{800, 600}}}) {
    begin_display_prefetch(big, screen)();
    EXPECT_FALSE(take_display_prefetch(big, other).has_value());
  }
  // The file's own bytes serve any request.
  begin_display_prefetch(small, screen)();
  EXPECT_TRUE(take_display_prefetch(small).has_value());
}

TEST(JpegHeader, TheShownSizeAgreesWithImageMagicksAutoOrientedPing) {
  TempDir dir;
  auto turned = jpeg_with_orientation(gradient_jpeg(320, 200), 6);
  auto mirrored = jpeg_with_orientation(gradient_jpeg(320, 200), 2);
  ASSERT_TRUE(turned.has_value() && mirrored.has_value());
  const ImageBytes plain = gradient_jpeg(320, 200);
  struct Case {
    const char* name;
    ImageBytes bytes;
    std::uint32_t width, height;
  } cases[] = {
      {"plain.jpg", plain, 320, 200}, {"turned.jpg", *turned, 200, 320}, {"mirrored.jpeg", *mirrored, 320, 200}};
  for (const auto& c : cases) {
    write_bytes(dir / c.name, c.bytes);
    auto size = jpeg_shown_size(c.bytes);
    ASSERT_TRUE(size.has_value()) << c.name;
    EXPECT_EQ(size->width, c.width) << c.name;
    EXPECT_EQ(size->height, c.height) << c.name;
    auto probed = get_image_size_blocking((dir / c.name).string());
    ASSERT_TRUE(probed.has_value()) << c.name;
    EXPECT_EQ(probed->width, c.width) << c.name;
    auto pinged = formats::magick_header_size(c.bytes, "jpg");
    ASSERT_TRUE(pinged.has_value()) << c.name;
    EXPECT_EQ(pinged->width, c.width) << c.name;
    EXPECT_EQ(pinged->height, c.height) << c.name;
  }
  // Segments that end before the frame header: nothing, never a guess.
  const ImageBytes cut(plain.begin(), plain.begin() + 30);
  EXPECT_FALSE(jpeg_shown_size(cut).has_value());
  EXPECT_FALSE(jpeg_shown_size(ImageBytes{0xff, 0xd8, 0xff, 0xc0, 0x00, 0x03}).has_value());
}

TEST(JpegHeader, TheExifDirectoryIsReadWithinItsSegment) {
  // Where a directory of two entries would have its second, the next segment
  // holds an orientation entry.
  ImageBytes next(8, 0);
  const ImageBytes turn = orientation_entry(6);
  next.insert(next.end(), turn.begin(), turn.end());
  struct Case {
    const char* what;
    ImageBytes jpeg;
    int orientation;
    std::uint32_t shown_width;
  } cases[] = {
      {"an entry that ends the segment", jpeg_head({{0xe1, exif_body(1, turn)}}), 6, 200},
      {"entries past the segment", jpeg_head({{0xe1, exif_body(2, {})}, {0xe2, next}}), 1, 320},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_exif_orientation(c.jpeg), c.orientation) << c.what;
    auto size = jpeg_shown_size(c.jpeg);
    ASSERT_TRUE(size.has_value()) << c.what;
    EXPECT_EQ(size->width, c.shown_width) << c.what;
  }
}

TEST(JpegHeader, AnOrientationOutsideTheEightIsTheStoredOne) {
  // ImageMagick keeps the value as the file states it, none of its
  // enumeration's; measuring must not read it as one.
  const ImageBytes photo = gradient_jpeg(320, 200);
  ImageBytes jpeg = {0xff, 0xd8};
  put_segment(jpeg, 0xe1, exif_body(1, orientation_entry(232)));
  jpeg.insert(jpeg.end(), photo.begin() + 2, photo.end());
  EXPECT_EQ(jpeg_exif_orientation(jpeg), 1);
  auto pinged = formats::magick_header_size(jpeg, "jpg");
  ASSERT_TRUE(pinged.has_value());
  EXPECT_EQ(pinged->width, 320u);
  EXPECT_EQ(pinged->height, 200u);
}

// A progressive JPEG whose header alone would have the decoder hold 800 MB
// of coefficients, whatever the scale.
TEST(ScreenCopy, AProgressiveHeaderCannotClaimUnboundedDecoderMemory) {
  ImageBytes jpeg = {0xff, 0xd8};
  ImageBytes table = {0x00};
  table.resize(65, 1);
  put_segment(jpeg, 0xdb, table);
  put_segment(jpeg, 0xc2, {0x08, 0x4e, 0x20, 0x4e, 0x20, 0x01, 0x01, 0x11, 0x00});  // 20000 x 20000 grey
  ImageBytes dc = {0x00, 0x01};
  dc.resize(17, 0);
  dc.push_back(0x00);
  put_segment(jpeg, 0xc4, dc);
  put_segment(jpeg, 0xda, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
  jpeg.insert(jpeg.end(), {0x00, 0x00, 0x00, 0x00, 0xff, 0xd9});
  auto run = run_in_child([&] { return jpeg_screen_copy(jpeg, ScreenBox{1000, 1000}).has_value(); });
  ASSERT_TRUE(run.has_value());
  EXPECT_FALSE(run->answer) << "a copy was made";
  EXPECT_LT(run->grown_kib, 256 * 1024) << "the decoder took more than 256 MiB";
}

TEST(ScreenCopy, ARawFileComesAsAShrunkHalfSizeDevelopment) {
  TempDir dir;
  std::vector<std::uint16_t> mosaic(std::size_t(320) * 240, 2000);
  write_bytes(dir / "shot.dng", DngWriter::make(320, 240, mosaic));
  const std::string path = (dir / "shot.dng").string();
  // Fitted into 40 x 30 it needs 40 x 30 (1/8): the 160 x 120 half size shrunk by 4.
  auto reduced = decode_image_for_display(path, false, false, ScreenBox{40, 30});
  ASSERT_TRUE(reduced.has_value()) << reduced.error();
  EXPECT_EQ(header_of(**reduced).width, 40u);
  EXPECT_EQ(header_of(**reduced).height, 30u);
  // Into 100 x 100 it needs 100 x 75: the half size resampled.
  auto resampled = decode_image_for_display(path, false, false, ScreenBox{100, 100});
  ASSERT_TRUE(resampled.has_value()) << resampled.error();
  EXPECT_EQ(header_of(**resampled).width, 100u);
  EXPECT_EQ(header_of(**resampled).height, 75u);
  // A screen larger than half the photo gets the full development.
  auto whole = decode_image_for_display(path, false, false, ScreenBox{300, 300});
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(**whole, **decode_image_for_display(path));
}

TEST(ScreenCopy, AHeicIsResampledToItsFitOnlyWhenThatIsAtMostHalfOfIt) {
  TempDir dir;
  write_frames(dir / "photo.heic", "HEIC", {{640, 480, "orange"}});
  const std::string path = (dir / "photo.heic").string();
  struct Case {
    ScreenBox box;
    std::uint32_t width, height;
  } cases[] = {
      {{150, 120}, 150, 113},  // fitted 150 x 112.5
      {{200, 200}, 200, 150},  // where eighths would keep 3/8, 240 x 180
  };
  for (const auto& c : cases) {
    auto reduced = decode_image_for_display(path, false, false, c.box);
    ASSERT_TRUE(reduced.has_value()) << reduced.error();
    EXPECT_EQ(header_of(**reduced).width, c.width) << c.box.width;
    EXPECT_EQ(header_of(**reduced).height, c.height) << c.box.width;
  }
  for (auto fit : {std::optional<ScreenBox>{}, std::optional<ScreenBox>{ScreenBox{1920, 1080}}}) {
    auto whole = decode_image_for_display(path, false, false, fit);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ(header_of(**whole).width, 640u);
  }
}

TEST(ScreenCopy, PhotoshopAndTiffFilesAreResizedToTheirFitOnlyWhenThatIsAtMostHalfOfIt) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* format;
    const char* answered;
    OrientationType orientation;
    std::size_t shown_width, shown_height;
  } files[] = {
      {"photo.psd", "PSD", "JPEG", UndefinedOrientation, 640, 480},
      {"photo.tif", "TIFF", "PNG", UndefinedOrientation, 640, 480},
      // Turned upright before it is measured and resized.
      {"turned.tiff", "TIFF", "PNG", RightTopOrientation, 480, 640},
  };
  for (const auto& f : files) {
    const std::string path = (dir / f.name).string();
    write_frames(path, f.format, {{640, 480, "orange", f.orientation}});
    const bool wide = f.shown_width > f.shown_height;
    // Fitted into 150 x 120: 150 x 112.5 wide, 90 x 120 upright, each side rounded up.
    auto reduced = decode_image_for_display(path, false, false, ScreenBox{150, 120});
    ASSERT_TRUE(reduced.has_value()) << f.name << ": " << reduced.error();
    const Described copy = describe(**reduced);
    EXPECT_EQ(copy.format, f.answered) << f.name;
    EXPECT_EQ(copy.width, wide ? 150u : 90u) << f.name;
    EXPECT_EQ(copy.height, wide ? 113u : 120u) << f.name;
    // A fit above half of the picture, or no screen at all: the whole conversion.
    for (auto fit : {std::optional<ScreenBox>{ScreenBox{400, 400}}, std::optional<ScreenBox>{}}) {
      auto whole = decode_image_for_display(path, false, false, fit);
      ASSERT_TRUE(whole.has_value()) << f.name << ": " << whole.error();
      const Described all = describe(**whole);
      EXPECT_EQ(all.format, f.answered) << f.name;
      EXPECT_EQ(all.width, f.shown_width) << f.name;
      EXPECT_EQ(all.height, f.shown_height) << f.name;
    }
  }
  // The launch's copy serves the page's request for the same screen.
  const std::string psd = (dir / "photo.psd").string();
  begin_display_prefetch(psd, ScreenBox{150, 120})();
  auto taken = take_display_prefetch(psd, ScreenBox{150, 120});
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(describe(**taken).width, 150u);
}
