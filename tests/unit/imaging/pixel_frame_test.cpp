// Screen copies as pixel frames: decoded RGBA, turned upright, with the
// trailer the page recognises them by.
#include "imaging/pixel_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/jpeg_encode.h"
#include "imaging/raw_decode.h"
#include "imaging/screen_copy.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

using Rgb = std::array<std::uint8_t, 3>;
// Any two of these differ by 255 in at least one channel, far beyond the tolerance of near(), so a
// misplaced quarter cannot pass.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Stored with a red, green, blue and white quarter: top left, top right,
// bottom left, bottom right.
ImageBytes quarters_jpeg(std::uint32_t width, std::uint32_t height, const ImageBytes& icc = {}) {
  // Widening to size_t before multiplying keeps the product from wrapping in 32 bits.
  std::vector<std::uint8_t> px(std::size_t(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // For 1600 x 1200 the colours change at x = 800 and y = 600.
      const Rgb& c = y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
      std::copy(c.begin(), c.end(), px.begin() + std::ptrdiff_t((std::size_t(y) * width + x) * 3));
    }
  auto out = encode_jpeg({px.data(), std::size_t(width) * 3, width, height, 3}, 95, icc);
  EXPECT_TRUE(out.has_value());
  // A failed encoding is reported above, and the empty image lets the caller run into its own
  // checks instead of reading a missing value.
  return out.has_value() ? out.value() : ImageBytes{};
}

// The colour at the centre of each quarter of a frame, in the order above.
std::array<Rgb, 4> quarter_colours(const ImageBytes& frame, ImageSize size) {
  std::array<Rgb, 4> out{};
  // Samples sit far from the colour borders, where JPEG loss and resampling mix neighbours. A 500
  // x 375 frame is read at x 125 and 375, y 93 and 281.
  const std::uint32_t xs[] = {size.width / 4, size.width * 3 / 4}, ys[] = {size.height / 4, size.height * 3 / 4};
  for (int q = 0; q < 4; ++q) {
    // q / 2 picks the row and q % 2 the column, so q = 2 is bottom left. A pixel takes four bytes,
    // and alpha is left out of the result.
    const std::size_t at = (std::size_t(ys[q / 2]) * size.width + xs[q % 2]) * 4;
    out[std::size_t(q)] = {frame[at], frame[at + 1], frame[at + 2]};
  }
  return out;
}

// Allows a difference of up to 24 per channel for JPEG loss: 231 still matches 255, 230 does not.
bool near(const Rgb& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[std::size_t(i)]) - int(b[std::size_t(i)])) > 24) return false;
  return true;
}

}  // namespace

TEST(PixelFrame, AJpegCopyComesUprightForEveryOrientation) {
  const ImageBytes stored = quarters_jpeg(1600, 1200);
  struct Case {
    int orientation;
    // Orientation 6, a quarter turn clockwise, brings the stored bottom left to the top left,
    // hence blue first.
    std::array<Rgb, 4> shown;  // top left, top right, bottom left, bottom right
  } cases[] = {
      {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}},
      {4, {kBlue, kWhite, kRed, kGreen}}, {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
      {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
  };
  for (const auto& c : cases) {
    // Case 1 uses the file without adding a tag, so it also covers a photo that states no
    // orientation.
    auto tagged = c.orientation == 1 ? stored : jpeg_with_orientation(stored, c.orientation).value();
    // Decoded at 3/8 and resampled to the fit: 500 x 375, or 375 x 500 when turned.
    auto copy = jpeg_screen_copy(tagged, {500, 500, true});
    ASSERT_TRUE(copy.has_value()) << c.orientation;
    ASSERT_TRUE(copy->frame) << c.orientation;
    auto size = pixel_frame_size(copy->bytes);
    ASSERT_TRUE(size.has_value()) << c.orientation;
    // Orientations 5 to 8 swap width and height, the others keep them.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(size->width, turned ? 375u : 500u) << c.orientation;
    EXPECT_EQ(size->height, turned ? 500u : 375u) << c.orientation;
    // This is the full photo's upright width, not the frame's.
    EXPECT_EQ(copy->width, turned ? 1200u : 1600u) << c.orientation;
    // 500 / 1600 = 0.3125. The box is square, so the long side limits the fit whichever way the
    // photo is turned.
    EXPECT_DOUBLE_EQ(copy->scale, 0.3125) << c.orientation;
    const auto colours = quarter_colours(copy->bytes, *size);
    for (std::size_t q = 0; q < 4; ++q)
      EXPECT_TRUE(near(colours[q], c.shown[q])) << "orientation " << c.orientation << ", quarter " << q;
    EXPECT_EQ(copy->bytes[3], 255) << "opaque";
  }
}

TEST(PixelFrame, AGreyPhotoComesAsGreyPixels) {
  // One byte per pixel, so the row stride passed below equals the width.
  std::vector<std::uint8_t> px(1600 * 1200, 200);
  auto grey = encode_jpeg({px.data(), 1600, 1600, 1200, 1}, 95, {});
  ASSERT_TRUE(grey.has_value());
  auto copy = jpeg_screen_copy(*grey, {400, 300, true});
  ASSERT_TRUE(copy.has_value());
  ASSERT_TRUE(copy->frame);
  auto size = pixel_frame_size(copy->bytes);
  ASSERT_TRUE(size.has_value());
  const std::size_t centre = (std::size_t(size->height / 2) * size->width + size->width / 2) * 4;
  // The single channel must be spread evenly over red, green and blue. The margin of 3 allows for
  // JPEG loss.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(copy->bytes[centre + std::size_t(c)], 200, 3) << c;
  EXPECT_EQ(copy->bytes[centre + 3], 255);
}

TEST(PixelFrame, APhotoWithAProfileOrAnAskerWithoutPixelsGetsAJpeg) {
  // These bytes form no valid ICC profile, so the case rests on a profile being present, not on
  // what it describes.
  const ImageBytes icc(3000, 7);
  struct Case {
    const char* what;
    ImageBytes photo;
    ScreenBox box;
  } cases[] = {
      {"a colour profile", quarters_jpeg(1600, 1200, icc), {400, 300, true}},
      {"no pixels asked for", quarters_jpeg(1600, 1200), {400, 300, false}},
  };
  for (const auto& c : cases) {
    auto copy = jpeg_screen_copy(c.photo, c.box);
    ASSERT_TRUE(copy.has_value()) << c.what;
    EXPECT_FALSE(copy->frame) << c.what;
    EXPECT_FALSE(pixel_frame_size(copy->bytes).has_value()) << c.what;
    // A JPEG starts with 0xff, so a reduced copy was still made, only encoded.
    EXPECT_EQ(copy->bytes[0], 0xff) << c.what;
  }
}

TEST(PixelFrame, TheTrailerIsReadOnlyFromAWholeFrame) {
  // 96 bytes of pixels, exactly what 6 x 4 at four bytes each needs.
  ImageBytes frame(6 * 4 * 4, 9);
  finish_pixel_frame(frame, 6, 4);
  auto size = pixel_frame_size(frame);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 6u);
  EXPECT_EQ(size->height, 4u);
  // The trailer is intact, but four pixel bytes are gone, so the length no longer matches the 6 x
  // 4 it states.
  const ImageBytes short_one(frame.begin() + 4, frame.end());
  ImageBytes other_mark = frame;
  // Changes only the last byte, which belongs to the mark that identifies a frame.
  other_mark.back() = '2';
  // A frame with no width is refused even though its trailer was written in the normal way.
  ImageBytes zero(16, 0);
  finish_pixel_frame(zero, 0, 4);
  const ImageBytes empty;
  // Pointers avoid copying each buffer into the list. The empty one must be refused without
  // reading back from its end.
  for (const ImageBytes* bytes : std::initializer_list<const ImageBytes*>{&short_one, &other_mark, &zero, &empty})
    EXPECT_FALSE(pixel_frame_size(*bytes).has_value());
}

// The launch makes the frame for the screen; a page in a smaller window
// takes it fitted to its own box, and one the frame already suits takes it as made.
TEST(PixelFrame, ALaunchFrameComesFittedToTheBoxItIsAskedFor) {
  TempDir dir;
  const std::string big = (dir / "big.jpg").string();
  write_bytes(big, quarters_jpeg(1600, 1200));
  const ScreenBox screen{400, 300, true};
  const struct {
    ScreenBox asked;
    // The whole size is expected, including rounding: a height of 100 shrinks 400 x 300 to a
    // third, and the width of 133.3 becomes 134. A taller box never enlarges the frame.
    std::uint32_t width, height;
  } cases[] = {
      {{200, 200, true}, 200, 150},
      {{300, 100, true}, 134, 100},
      {{400, 300, true}, 400, 300},
      {{400, 1000, true}, 400, 300},
      // Fitting anew saves too little for a box nearly the frame's.
      {{360, 270, true}, 400, 300},
  };
  for (const auto& c : cases) {
    // begin_display_prefetch returns a callable, and the second parentheses run it. Every case
    // starts its own prefetch, so none depends on what an earlier take left behind.
    begin_display_prefetch(big, screen)();
    auto taken = take_display_prefetch(big, c.asked);
    ASSERT_TRUE(taken.has_value()) << c.asked.width << "x" << c.asked.height;
    auto size = pixel_frame_size(**taken);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(std::make_pair(size->width, size->height), std::make_pair(c.width, c.height));
    const auto colours = quarter_colours(**taken, *size);
    const std::array<Rgb, 4> shown = {kRed, kGreen, kBlue, kWhite};
    for (std::size_t q = 0; q < 4; ++q) EXPECT_TRUE(near(colours[q], shown[q])) << c.width << ", quarter " << q;
  }
}

TEST(PixelFrame, ALaunchFrameServesOnlyAskersThatTakeFrames) {
  TempDir dir;
  const std::string big = (dir / "big.jpg").string();
  write_bytes(big, quarters_jpeg(1600, 1200));
  const ScreenBox screen{400, 300, true};

  begin_display_prefetch(big, screen)();
  auto taken = take_display_prefetch(big, screen);
  ASSERT_TRUE(taken.has_value());
  auto size = pixel_frame_size(**taken);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 400u);
  EXPECT_EQ(size->height, 300u);

  // Started afresh before each refusal, so that the missing result comes from the kind of asker
  // and not from a frame already taken.
  begin_display_prefetch(big, screen)();
  EXPECT_FALSE(take_display_prefetch(big, ScreenBox{400, 300, false}).has_value());
  begin_display_prefetch(big, screen)();
  EXPECT_FALSE(take_prefetch_for_thumbnail(big).has_value());

  // The command's own road, with and without pixels.
  auto framed = decode_image_for_display(big, false, false, screen);
  ASSERT_TRUE(framed.has_value());
  EXPECT_TRUE(pixel_frame_size(**framed).has_value());
  // The pixels member is left at its default, and the result must then be an encoded JPEG.
  auto encoded = decode_image_for_display(big, false, false, ScreenBox{400, 300});
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ((**encoded)[0], 0xff);
}
