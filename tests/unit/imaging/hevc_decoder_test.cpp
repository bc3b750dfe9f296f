// The threaded HEVC decoder must give the very pixels libheif's own decoder
// gives (heif-convert, another process, decodes with that one), and end on
// damaged data instead of waiting for a picture that never comes.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/decode_fixtures.h"
#include "imaging/heif_decode.h"
#include "imaging/hevc_decoder.h"
#include "imaging/png_codec.h"
#include "support/child_memory.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

bool have_tools() { return std::system("command -v heif-enc >/dev/null && command -v heif-convert >/dev/null") == 0; }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A picture with detail in every block, so each coded row has work in it.
void write_textured_png(const fs::path& path, std::uint32_t w, std::uint32_t h, std::uint32_t channels) {
  Raster r{w, h, channels, std::vector<std::uint8_t>(std::size_t(w) * h * channels)};
  for (std::uint32_t y = 0; y < h; y++)
    for (std::uint32_t x = 0; x < w; x++)
      for (std::uint32_t c = 0; c < channels; c++) {
        std::uint32_t v = (x * 7 + y * 13 + c * 50) ^ (x * y / 5);
        if (c == 3) v = (x + y) * 255 / (w + h);
        r.pixels[(std::size_t(y) * w + x) * channels + c] = std::uint8_t(v);
      }
  auto png = encode_png(r);
  ASSERT_TRUE(png);
  write_bytes(path, *png);
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // rows without padding
  std::string error;
};

Decoded decode_here(const ImageBytes& file, bool alpha) {
  register_threaded_hevc_decoder();
  Decoded out;
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
  heif_error err = heif_context_read_from_memory_without_copy(ctx.get(), file.data(), file.size(), nullptr);
  heif_image_handle* handle = nullptr;
  if (err.code == heif_error_Ok) err = heif_context_get_primary_image_handle(ctx.get(), &handle);
  heif_image* image = nullptr;
  if (err.code == heif_error_Ok)
    err = heif_decode_image(handle, &image, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
  if (err.code != heif_error_Ok) {
    out.error = err.message ? err.message : "failed";
  } else {
    int stride = 0;
    const std::uint8_t* p = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    out.width = heif_image_get_width(image, heif_channel_interleaved);
    out.height = heif_image_get_height(image, heif_channel_interleaved);
    const std::size_t row = std::size_t(out.width) * (alpha ? 4 : 3);
    for (int y = 0; y < out.height; y++) out.pixels.insert(out.pixels.end(), p + y * stride, p + y * stride + row);
  }
  if (image) heif_image_release(image);
  if (handle) heif_image_handle_release(handle);
  return out;
}

struct Coding {
  const char* name;
  std::uint32_t width, height, channels;
  const char* options;
};

TEST(HevcDecoder, GivesThePixelsOfLibheifsOwnDecoder) {
  if (!have_tools()) GTEST_SKIP() << "heif-enc and heif-convert are not installed";
  const Coding codings[] = {
      {"4:2:0", 640, 480, 3, "-q 70"},
      {"4:4:4", 320, 240, 3, "-q 70 -p chroma=444"},
      {"odd size, cropped from whole blocks", 333, 217, 3, "-q 60"},
      {"alpha in its own picture", 200, 150, 4, "-q 70"},
      {"lossless", 96, 64, 3, "-L"},
  };
  TempDir dir;
  for (const auto& c : codings) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir / "source.png", heic = dir / "coded.heic", reference = dir / "reference.png";
    write_textured_png(source, c.width, c.height, c.channels);
    ASSERT_TRUE(run("heif-enc " + std::string(c.options) + " -o '" + heic.string() + "' '" + source.string() + "'"));
    ASSERT_TRUE(run("heif-convert '" + heic.string() + "' '" + reference.string() + "'"));
    const ImageBytes png = read_bytes(reference);
    auto expected = decode_png(png.data(), png.size(), 1 << 16);
    ASSERT_TRUE(expected) << expected.error();
    const Decoded got = decode_here(read_bytes(heic), expected->channels == 4);
    ASSERT_TRUE(got.error.empty()) << got.error;
    EXPECT_EQ(got.width, int(expected->width));
    EXPECT_EQ(got.height, int(expected->height));
    EXPECT_TRUE(got.pixels == expected->pixels);
  }
}

TEST(HevcDecoder, DamagedCodedDataEndsTheDecode) {
  if (!have_tools()) GTEST_SKIP() << "heif-enc is not installed";
  TempDir dir;
  write_textured_png(dir / "source.png", 512, 384, 3);
  ASSERT_TRUE(run("heif-enc -q 70 -o '" + (dir / "coded.heic").string() + "' '" + (dir / "source.png").string() + "'"));
  const ImageBytes whole = read_bytes(dir / "coded.heic");
  ASSERT_GT(whole.size(), 2000u);
  // The coded picture is at the end of the file: scramble its second half,
  // and cut it off, each leaving the boxes that point at it as they were.
  ImageBytes scrambled = whole;
  for (std::size_t i = whole.size() / 2; i < whole.size(); i += 3) scrambled[i] ^= 0x5a;
  ImageBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 3 / 4));
  for (const ImageBytes* damaged : {&scrambled, &cut}) {
    const Decoded got = decode_here(*damaged, false);
    // Either an error or a picture of the stated size, and no hang.
    if (got.error.empty()) {
      EXPECT_EQ(got.width, 512);
      EXPECT_EQ(got.height, 384);
    }
  }
  // The file reader on top stays sound, too.
  HeifReader reader;
  if (reader.open(cut)) (void)reader.decode_primary();
}

}  // namespace

// A 553-byte HEIC whose primary states 64 x 64 while its grid's own header
// claims a canvas of some 27000 x 30000: the decode fails instead of
// allocating gigabytes for it.
TEST(HeifReader, AGridCanvasLargerThanTheImageIsRefused) {
  const ImageBytes file = read_bytes(fs::path(PELURA_FIXTURES_DIR) / "heif" / "oversized_grid.heic");
  auto run = run_in_child([&] {
    HeifReader reader;
    return reader.open(file) && reader.decode_primary().has_value();
  });
  ASSERT_TRUE(run.has_value());
  EXPECT_FALSE(run->answer);
  EXPECT_LT(run->grown_kib, 256 * 1024);
}
