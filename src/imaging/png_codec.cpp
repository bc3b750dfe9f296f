#include "imaging/png_codec.h"

#include <png.h>

#include <cstring>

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

}  // namespace

RasterOutcome decode_png(const std::uint8_t* data, std::size_t size, std::uint32_t max_side) {
  RasterOutcome out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    out.error = image.message;
    return out;
  }
  if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
    png_image_free(&image);
    out.error = "PNG dimensions out of range";
    return out;
  }
  std::uint32_t channels = (image.format & PNG_FORMAT_FLAG_COLOR ? 3 : 1) + (image.format & PNG_FORMAT_FLAG_ALPHA ? 1 : 0);
  image.format = format_for_channels(channels);
  out.raster.width = image.width;
  out.raster.height = image.height;
  out.raster.channels = channels;
  out.raster.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.raster.pixels.data(), 0, nullptr)) {
    out.error = image.message;
    out.raster = {};
  }
  png_image_free(&image);
  return out;
}

BytesOutcome encode_png(const Raster& raster) {
  if (raster.width == 0 || raster.height == 0 || raster.channels < 1 || raster.channels > 4 ||
      raster.pixels.size() != std::size_t(raster.width) * raster.height * raster.channels)
    return BytesOutcome::fail("invalid image for PNG encoding");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = raster.width;
  image.height = raster.height;
  image.format = format_for_channels(raster.channels);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raster.pixels.data(), 0, nullptr) || size == 0)
    return BytesOutcome::fail(image.message[0] ? image.message : "PNG encoding failed");
  ImageBytes bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.pixels.data(), 0, nullptr))
    return BytesOutcome::fail(image.message[0] ? image.message : "PNG encoding failed");
  bytes.resize(size);
  return BytesOutcome::ok(std::move(bytes));
}

}  // namespace pelura
