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

// The file's bytes, or else its path.
Result<Raster> develop(const ImageBytes& file_bytes, const std::string& path, bool half_size) {
  auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.half_size = half_size ? 1 : 0;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.output_color = 1;  // sRGB
  int rc = path.empty() ? open_raw(*raw, file_bytes) : raw->open_file(path.c_str());
  if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  if (rc != LIBRAW_SUCCESS) return Failure{libraw_strerror(rc)};
  int err = LIBRAW_SUCCESS;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&err);
  if (image == nullptr) return Failure{libraw_strerror(err == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : err)};
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1) ||
      image->width == 0 || image->height == 0 ||
      image->data_size != std::size_t(image->width) * image->height * image->colors) {
    LibRaw::dcraw_clear_mem(image);
    return Failure{"unexpected image layout from the RAW reader"};
  }
  Raster raster{image->width, image->height, image->colors,
                std::vector<std::uint8_t>(image->data, image->data + image->data_size)};
  LibRaw::dcraw_clear_mem(image);
  return raster;
}

// LibRaw's flip (dcraw's "50132467" mapping of EXIF values) back to EXIF.
int exif_orientation_of_flip(int flip) {
  static constexpr int EXIF[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? EXIF[flip] : 1;
}

}  // namespace

Result<Raster> develop_raw(const ImageBytes& file_bytes) { return develop(file_bytes, {}, false); }

Result<Raster> develop_raw_half_size(const std::string& path) { return develop({}, path, true); }

Result<RawThumbnailSource> read_raw_thumbnail_source(const std::string& path) {
  RawThumbnailSource out;
  auto raw = std::make_unique<LibRaw>();
  int rc = raw->open_file(path.c_str());
  if (rc != LIBRAW_SUCCESS) return Failure{libraw_strerror(rc)};
  raw->adjust_sizes_info_only();
  const auto& s = raw->imgdata.sizes;
  if (s.iwidth == 0 || s.iheight == 0) return Failure{"the RAW file has no image size"};
  // adjust_sizes_info_only has already turned iwidth and iheight.
  out.width = s.iwidth;
  out.height = s.iheight;
  out.orientation = exif_orientation_of_flip(s.flip);
  if (raw->unpack_thumb() != LIBRAW_SUCCESS) return out;
  const libraw_thumbnail_t& t = raw->imgdata.thumbnail;
  if (!t.thumb || t.tlength == 0) return out;
  if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
    out.preview = RawThumbnailSource::Preview::jpeg;
  } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.tcolors == 3 && t.twidth > 0 && t.theight > 0 &&
             t.tlength == std::size_t(t.twidth) * t.theight * 3) {
    out.preview = RawThumbnailSource::Preview::rgb;
  } else {
    return out;
  }
  out.preview_bytes.assign(t.thumb, t.thumb + t.tlength);
  out.preview_width = t.twidth;
  out.preview_height = t.theight;
  return out;
}

std::optional<ImageSize> raw_image_size(const ImageBytes& file_bytes, bool oriented) {
  auto raw = std::make_unique<LibRaw>();
  if (open_raw(*raw, file_bytes) != LIBRAW_SUCCESS) return std::nullopt;
  raw->adjust_sizes_info_only();
  const auto& s = raw->imgdata.sizes;
  if (s.iwidth == 0 || s.iheight == 0) return std::nullopt;
  // adjust_sizes_info_only has already turned iwidth and iheight.
  bool unturn = !oriented && (s.flip & 4) != 0;
  return ImageSize{unturn ? s.iheight : s.iwidth, unturn ? s.iwidth : s.iheight};
}

}  // namespace pelura
