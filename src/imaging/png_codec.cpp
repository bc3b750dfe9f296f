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

Result<Raster> decode_png(const std::uint8_t* data, std::size_t size, std::uint32_t max_side) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return Failure{image.message};
  if (image.width == 0 || image.height == 0 || image.width > max_side || image.height > max_side) {
    png_image_free(&image);
    return Failure{"PNG dimensions out of range"};
  }
  std::uint32_t channels = (image.format & PNG_FORMAT_FLAG_COLOR ? 3 : 1) + (image.format & PNG_FORMAT_FLAG_ALPHA ? 1 : 0);
  image.format = format_for_channels(channels);
  Raster raster{image.width, image.height, channels, {}};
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
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, raster.pixels.data(), 0, nullptr) || size == 0)
    return Failure{image.message[0] ? image.message : "PNG encoding failed"};
  ImageBytes bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.pixels.data(), 0, nullptr))
    return Failure{image.message[0] ? image.message : "PNG encoding failed"};
  bytes.resize(size);
  return bytes;
}

}  // namespace pelura
