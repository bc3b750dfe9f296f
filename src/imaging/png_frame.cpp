#include "imaging/png_frame.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "imaging/formats/signature.h"
#include "imaging/pixel_budget.h"
#include "imaging/pixel_frame.h"
#include "imaging/png_rgba.h"

namespace pelura {
namespace {

bool near(std::uint32_t value, std::uint32_t expected, std::uint32_t slack) {
  return value + slack >= expected && value <= expected + slack;
}

// What the chunks before the first IDAT say: the frame is made only when
// the page would draw the pixels as they are and fully opaque.
struct Head {
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  bool plain = true;
};

Head read_head(const ImageBytes& png) {
  using formats::be32;
  Head head;
  if (png.size() < 8 + 25 || !formats::has(png, 0, "\x89PNG\r\n\x1a\n", 8)) return {0, 0, -1, false};
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    if (length > png.size() - at - 12) return {0, 0, -1, false};
    const auto is = [&](const char* type) { return formats::has(png, at + 4, type, 4); };
    const std::size_t data = at + 8;
    if (at == 8) {
      if (!is("IHDR") || length != 13) return {0, 0, -1, false};
      head.width = be32(png, data);
      head.height = be32(png, data + 4);
      head.colour_type = png[data + 9];
    } else if (is("IDAT")) {
      return head;
    } else if (is("tRNS") || is("acTL") || is("iCCP")) {
      head.plain = false;
    } else if (is("gAMA")) {
      // 1/2.2, which the engine treats as the screen's own.
      if (length != 4 || !near(be32(png, data), 45455, 500)) head.plain = false;
    } else if (is("cHRM")) {
      // sRGB's white point and primaries, as ImageMagick and most editors write them.
      static const std::uint32_t srgb[] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
      if (length != 32) head.plain = false;
      for (int i = 0; i < 8 && head.plain; ++i)
        if (!near(be32(png, data + 4 * i), srgb[i], 100)) head.plain = false;
    }
    at += 12 + length;
  }
  return {0, 0, -1, false};  // no pixel data
}

// Everything changed between setjmp and longjmp lives behind this pointer.
struct Read {
  bool failed = false;
  std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp) {
  static_cast<Read*>(png_get_error_ptr(png))->failed = true;
  png_longjmp(png, 1);
}

// A checksum the engine would let pass counts as damage here: the page's
// own decoder then shows what it can of the file.
void on_warning(png_structp png, png_const_charp) { static_cast<Read*>(png_get_error_ptr(png))->failed = true; }

struct Source {
  const ImageBytes* bytes;
  std::size_t at = 8;
};

void read_from(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (length > source->bytes->size() - source->at) png_error(png, "the PNG ends early");
  std::memcpy(out, source->bytes->data() + source->at, length);
  source->at += length;
}

bool decode_rows(png_structp png, png_infop info, Source& source, Read& read, ImageBytes& pixels, std::uint32_t width,
                 std::uint32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, read_from);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  read_as_rgba8(png, info);
  if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
      png_get_rowbytes(png, info) != std::size_t(width) * 4)
    return false;
  read.rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) read.rows[y] = pixels.data() + std::size_t(y) * width * 4;
  png_read_image(png, read.rows.data());
  png_read_end(png, nullptr);
  return !read.failed;
}

}  // namespace

std::optional<ImageBytes> png_pixel_frame(const ImageBytes& png, ScreenBox box) {
  const Head head = read_head(png);
  if (!head.plain || head.width == 0 || head.height == 0 || head.width > box.width || head.height > box.height)
    return std::nullopt;
  // Grey, RGB and palette: the types without an alpha channel.
  if (head.colour_type != 0 && head.colour_type != 2 && head.colour_type != 3) return std::nullopt;

  const std::size_t size = std::size_t(head.width) * head.height * 4;
  PixelLease lease = pixel_budget().acquire(size);
  ImageBytes pixels;
  pixels.reserve(size + PIXEL_FRAME_TRAILER);
  pixels.resize(size);
  Read read;
  Source source{&png};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, on_error, on_warning);
  if (!reader) return std::nullopt;
  png_infop info = png_create_info_struct(reader);
  const bool decoded = info && decode_rows(reader, info, source, read, pixels, head.width, head.height);
  png_destroy_read_struct(&reader, info ? &info : nullptr, nullptr);
  if (!decoded) return std::nullopt;
  finish_pixel_frame(pixels, head.width, head.height);
  return pixels;
}

}  // namespace pelura
