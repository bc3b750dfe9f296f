#include "imaging/raw_decode.h"

#include <libraw/libraw.h>

#include <cstring>
#include <memory>

namespace pelura {
namespace {

int open_raw(LibRaw& raw, const ImageBytes& file_bytes) {
  if (file_bytes.empty()) return LIBRAW_FILE_UNSUPPORTED;
  // LibRaw only reads the buffer; its signature lacks the const.
  return raw.open_buffer(const_cast<std::uint8_t*>(file_bytes.data()), file_bytes.size());
}

}  // namespace

RasterOutcome develop_raw(const ImageBytes& file_bytes) {
  auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.output_color = 1;  // sRGB
  RasterOutcome out;
  int rc = open_raw(*raw, file_bytes);
  if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  if (rc != LIBRAW_SUCCESS) {
    out.error = libraw_strerror(rc);
    return out;
  }
  int err = LIBRAW_SUCCESS;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&err);
  if (image == nullptr) {
    out.error = libraw_strerror(err == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : err);
    return out;
  }
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1) ||
      image->width == 0 || image->height == 0 ||
      image->data_size != std::size_t(image->width) * image->height * image->colors) {
    LibRaw::dcraw_clear_mem(image);
    out.error = "unexpected image layout from the RAW reader";
    return out;
  }
  out.raster.width = image->width;
  out.raster.height = image->height;
  out.raster.channels = image->colors;
  out.raster.pixels.assign(image->data, image->data + image->data_size);
  LibRaw::dcraw_clear_mem(image);
  return out;
}

bool raw_image_size(const ImageBytes& file_bytes, std::uint32_t& width, std::uint32_t& height, bool oriented) {
  auto raw = std::make_unique<LibRaw>();
  if (open_raw(*raw, file_bytes) != LIBRAW_SUCCESS) return false;
  raw->adjust_sizes_info_only();
  const auto& s = raw->imgdata.sizes;
  if (s.iwidth == 0 || s.iheight == 0) return false;
  bool turned = oriented && (s.flip & 4) != 0;
  width = turned ? s.iheight : s.iwidth;
  height = turned ? s.iwidth : s.iheight;
  return true;
}

}  // namespace pelura
