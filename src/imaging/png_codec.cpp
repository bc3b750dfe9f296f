/*
 * Converts between PNG bytes and Raster pixels in two ways. decode_png and encode_png use libpng's
 * simplified png_image interface, where a failure is a return value and a message.
 * decode_png_lenient uses the progressive reader, whose callbacks fill a shared LenientRead:
 * on_header checks the size and allocates the raster, on_row merges rows into it, and on_error
 * stores the text and jumps back into read_lenient. The count of rows, not the absence of errors,
 * then decides whether the picture is returned.
 */
#include "imaging/png_codec.h"

#include <png.h>

#include <cstring>
#include <string>

#include "imaging/png_rgba.h"

namespace pelura {
namespace {

png_uint_32 format_for_channels(std::uint32_t channels) {
  switch (channels) {
    case 1: return PNG_FORMAT_GRAY;
    case 2: return PNG_FORMAT_GA;
    case 3: return PNG_FORMAT_RGB;
    default: return PNG_FORMAT_RGBA;
  }
}

// Everything the lenient reader changes between setjmp and longjmp lives
// here, behind a pointer, so nothing is left in a register.
struct LenientRead {
  std::uint32_t max_side = 0;
  std::uint64_t max_pixels = 0;
  std::string error;
  Raster raster;
  // Counts on_row calls that delivered data, so an interlaced picture can count the same row once
  // per pass; only zero or non-zero matters.
  std::uint64_t rows_read = 0;
};

LenientRead* state_of(png_structp png) { return static_cast<LenientRead*>(png_get_progressive_ptr(png)); }

// libpng requires that an error handler does not return, so this ends in a jump to the setjmp in
// read_lenient. The message is copied first, as the text has to outlive the reader.
void on_error(png_structp png, png_const_charp message) {
  static_cast<LenientRead*>(png_get_error_ptr(png))->error = message ? message : "PNG error";
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_header(png_structp png, png_infop info) {
  LenientRead* state = state_of(png);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // Checked before the allocation below, so a header claiming a huge picture costs no memory.
  if (width == 0 || height == 0 || width > state->max_side || height > state->max_side ||
      std::uint64_t(width) * height > state->max_pixels)
    png_error(png, "PNG dimensions out of range");
  read_as_rgba8(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected PNG row layout");
  // Zero filling gives alpha 0, which is what leaves rows that never arrive transparent.
  state->raster = Raster{width, height, 4, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
}

void on_row(png_structp png, png_bytep row, png_uint_32 y, int) {
  LenientRead* state = state_of(png);
  // libpng passes a null row when an interlace pass brings nothing new for it; the pixels already
  // merged must stay.
  if (!row || y >= state->raster.height) return;
  png_progressive_combine_row(png, state->raster.pixels.data() + std::size_t(y) * state->raster.width * 4, row);
  ++state->rows_read;
}

// The progressive reader, as a web view feeds it: rows arrive as the data
// does, so a stream cut short keeps what came before the cut. False after
// a libpng error; state->error says why.
bool read_lenient(png_structp png, png_infop info, const std::uint8_t* data, std::size_t size) {
  // Returns 0 on the first pass and non-zero when on_error jumps back here, so it must run before
  // any call below that can raise an error.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_progressive_read_fn(png, png_get_error_ptr(png), on_header, on_row, nullptr);
  // Data that simply stops raises no error: libpng waits for more and returns. True therefore does
  // not mean that the picture is complete.
  png_process_data(png, info, const_cast<png_bytep>(data), size);
  return true;
}

}  // namespace

Result<Raster> decode_png_lenient(const std::uint8_t* data, std::size_t size, std::uint32_t max_side,
                                  std::uint64_t max_pixels) {
  LenientRead state;
  state.max_side = max_side;
  state.max_pixels = max_pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) return Failure{"PNG reader could not be set up"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Failure{"PNG reader could not be set up"};
  }
  // The result is ignored on purpose: after an error the rows already merged are still wanted. An
  // error before the first row, such as a refused size, leaves rows_read at 0 and is reported
  // through state.error.
  read_lenient(png, info, data, size);
  png_destroy_read_struct(&png, &info, nullptr);
  if (state.rows_read == 0) return Failure{state.error.empty() ? "the PNG holds no complete row" : state.error};
  return std::move(state.raster);
}

Result<Raster> decode_png(const std::uint8_t* data, std::size_t size, std::uint32_t max_side) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return Failure{image.message};
  if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
    png_image_free(&image);
    return Failure{"PNG dimensions out of range"};
  }
  // Only the colour and alpha flags of the file's format are kept, so 16-bit and palette files
  // come out as plain 8-bit channels. A palette with transparency gives 3 + 1 = 4, RGBA.
  std::uint32_t channels =
      (image.format & PNG_FORMAT_FLAG_COLOR ? 3 : 1) + (image.format & PNG_FORMAT_FLAG_ALPHA ? 1 : 0);
  image.format = format_for_channels(channels);
  Raster raster{image.width, image.height, channels, {}};
  // PNG_IMAGE_SIZE depends on image.format, so the format has to be set before this.
  raster.pixels.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, raster.pixels.data(), 0, nullptr);
  Failure failure{read ? "" : image.message};
  png_image_free(&image);
  if (!read) return failure;
  return raster;
}

Result<ImageBytes> encode_png(const Raster& raster) {
  if (raster.width == 0 || raster.height == 0 || raster.channels < 1 || raster.channels > 4 ||
      raster.pixels.size() != std::size_t(raster.width) * raster.height * raster.channels)
    return Failure{"invalid image for PNG encoding"};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = raster.width;
  image.height = raster.height;
  image.format = format_for_channels(raster.channels);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the bytes needed. The second call takes size as the
  // room available and sets it to the bytes written, hence the final resize.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raster.pixels.data(), 0, nullptr) || size == 0)
    return Failure{image.message[0] ? image.message : "PNG encoding failed"};
  ImageBytes bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.pixels.data(), 0, nullptr))
    return Failure{image.message[0] ? image.message : "PNG encoding failed"};
  bytes.resize(size);
  return bytes;
}

}  // namespace pelura
