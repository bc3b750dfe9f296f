#include "imaging/screen_copy.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imaging/jpeg_encode.h"
#include "imaging/jpeg_header.h"
#include "imaging/magick_wand.h"
#include "imaging/pixel_budget.h"
#include "imaging/pixel_frame.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"

namespace pelura {
namespace {

struct Decoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  std::jmp_buf jump;
  bool warned = false;
  JOCTET* icc = nullptr;
  unsigned icc_size = 0;
  ~Decoder() { std::free(icc); }
};

void on_error(j_common_ptr cinfo) {
  auto* decoder = reinterpret_cast<Decoder*>(cinfo->client_data);
  std::longjmp(decoder->jump, 1);
}

// What libjpeg may hold for one decode: four bytes a pixel of the largest
// picture ImageMagick reads, room for the coefficients (two bytes a sample)
// of so large a photo in 4:2:0.
constexpr std::uint64_t MAX_JPEG_DECODER_BYTES = magick::MAX_IMAGE_PIXELS * 4;

// Level -1 is a warning: a cut-off or damaged stream the decoder patched up.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0) reinterpret_cast<Decoder*>(cinfo->client_data)->warned = true;
}

}  // namespace

std::uint32_t screen_copy_eighths(std::uint32_t width, std::uint32_t height, ScreenBox box) {
  if (width == 0 || height == 0 || box.width == 0 || box.height == 0) return 8;
  const double fit = std::min(double(box.width) / width, double(box.height) / height);
  const double eighths = std::ceil(fit * 8 - 1e-9);
  return std::uint32_t(std::clamp(eighths, 1.0, 8.0));
}

ImageSize screen_copy_target(std::uint32_t width, std::uint32_t height, ScreenBox box) {
  const std::uint32_t eighths = screen_copy_eighths(width, height, box);
  return {(width * eighths + 7) / 8, (height * eighths + 7) / 8};
}

ImageSize screen_fit_size(std::uint32_t width, std::uint32_t height, ScreenBox box) {
  if (width == 0 || height == 0 || box.width == 0 || box.height == 0) return {width, height};
  const double fit = std::min(double(box.width) / width, double(box.height) / height);
  if (fit >= 1) return {width, height};
  const auto up = [fit](std::uint32_t side) {
    return std::max<std::uint32_t>(1, std::uint32_t(std::ceil(side * fit - 1e-9)));
  };
  return {up(width), up(height)};
}

std::optional<ScreenCopy> jpeg_screen_copy(const ImageBytes& jpeg, ScreenBox box) {
  if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return std::nullopt;
  const int orientation = jpeg_exif_orientation(jpeg);

  // On the heap and made before the jump point, so a longjmp finds every
  // field as the decoder left it and skips no destructor.
  auto owner = std::make_unique<Decoder>();
  Decoder& decoder = *owner;
  std::vector<std::uint8_t> pixels;
  PixelLease lease;
  decoder.info.err = jpeg_std_error(&decoder.err);
  decoder.err.error_exit = on_error;
  decoder.err.emit_message = on_message;
  decoder.info.client_data = &decoder;
  if (setjmp(decoder.jump)) {
    jpeg_destroy_decompress(&decoder.info);
    return std::nullopt;
  }
  jpeg_create_decompress(&decoder.info);
  // A progressive picture's coefficients are held whole, whatever the scale;
  // one that needs more than this fails, and the file itself serves.
  decoder.info.mem->max_memory_to_use = long(MAX_JPEG_DECODER_BYTES);
  jpeg_mem_src(&decoder.info, const_cast<unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
  jpeg_save_markers(&decoder.info, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(&decoder.info, TRUE);
  jpeg_decompress_struct& info = decoder.info;
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  if (!grey && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  const bool turned = orientation >= 5;
  const std::uint32_t eighths = screen_copy_eighths(turned ? info.image_height : info.image_width,
                                                    turned ? info.image_width : info.image_height, box);
  // The engine manages a profile's colours; a frame's pixels it draws as they are.
  jpeg_read_icc_profile(&info, &decoder.icc, &decoder.icc_size);
  const bool frame = box.pixels && !decoder.icc;
  // A photo the box shows whole is copied only as a frame.
  if (eighths >= 8 && !frame) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  info.scale_num = eighths;
  info.scale_denom = 8;
  info.out_color_space = frame ? JCS_EXT_RGBA : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const std::size_t stride = std::size_t(info.output_width) * info.output_components;
  // The decoded copy and its encoding, or its turned frame, beside it.
  lease = pixel_budget().acquire(std::uint64_t(stride) * info.output_height * 2);
  if (frame) pixels.reserve(stride * info.output_height + PIXEL_FRAME_TRAILER);
  pixels.resize(stride * info.output_height);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const std::uint32_t width = info.output_width, height = info.output_height;
  const std::uint32_t shown_w = turned ? info.image_height : info.image_width;
  const std::uint32_t shown_h = turned ? info.image_width : info.image_height;
  const std::uint32_t channels = std::uint32_t(info.output_components);
  jpeg_destroy_decompress(&info);
  if (decoder.warned) return std::nullopt;

  // The eighths only come near the fit: the rest is resampled by area means,
  // so the page draws the copy fitted at about its own size, with no
  // filtering of its own to pay for.
  const ImageSize fit = screen_fit_size(shown_w, shown_h, box);
  std::uint32_t copy_w = turned ? fit.height : fit.width, copy_h = turned ? fit.width : fit.height;
  if (copy_w < width || copy_h < height) {
    Raster fitted = area_resize(pixels.data(), stride, width, height, channels, copy_w, copy_h);
    pixels.assign(fitted.pixels.begin(), fitted.pixels.end());
  } else {
    copy_w = width;
    copy_h = height;
  }
  const std::size_t copy_stride = std::size_t(copy_w) * channels;
  const double scale = double(turned ? copy_h : copy_w) / shown_w;
  const bool reduced = (turned ? copy_h : copy_w) < shown_w || (turned ? copy_w : copy_h) < shown_h;
  if (frame) {
    if (orientation != 1) pixels = orient_rgba(pixels, copy_w, copy_h, orientation);
    finish_pixel_frame(pixels, copy_w, copy_h);
    return ScreenCopy{std::move(pixels), true, eighths, scale, shown_w, shown_h, reduced};
  }
  const ImageBytes profile(decoder.icc, decoder.icc + decoder.icc_size);
  auto encoded = encode_jpeg({pixels.data(), copy_stride, copy_w, copy_h, channels}, SCREEN_COPY_QUALITY, profile,
                             JpegChroma::halved);
  if (!encoded) return std::nullopt;
  if (orientation != 1) {
    auto oriented = jpeg_with_orientation(*encoded, orientation);
    if (!oriented) return std::nullopt;
    encoded = std::move(oriented);
  }
  return ScreenCopy{std::move(encoded).value(), false, eighths, scale, shown_w, shown_h, true};
}

}  // namespace pelura
