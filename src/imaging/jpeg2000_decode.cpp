/*
 * Decodes JPEG 2000 data held in memory by giving OpenJPEG a stream whose callbacks read from a
 * byte range. The header is read first, so size and component count can be refused before the
 * pixels are decoded. The separate component planes are then scaled to 8 bits and interleaved into
 * a Raster.
 */
#include "imaging/jpeg2000_decode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace pelura {
namespace {

struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  // Stays at or below `size`, which the subtractions in the callbacks rely on.
  std::size_t pos;
};

OPJ_SIZE_T jp2_read(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  // OpenJPEG takes -1, not 0, as the end of the stream. A read that reaches past the end is
  // shortened to what is left.
  if (s->pos >= s->size) return OPJ_SIZE_T(-1);
  n = std::min<OPJ_SIZE_T>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  return n;
}
OPJ_OFF_T jp2_skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (n < 0 || std::size_t(n) > s->size - s->pos) return -1;
  s->pos += std::size_t(n);
  return n;
}
OPJ_BOOL jp2_seek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (n < 0 || std::size_t(n) > s->size) return OPJ_FALSE;
  s->pos = std::size_t(n);
  return OPJ_TRUE;
}
void jp2_quiet(const char*, void*) {}

}  // namespace

Result<Raster> decode_jpeg2000(const std::uint8_t* data, std::size_t size, std::uint32_t max_side) {
  // Every outcome runs on to the cleanup at the end; a non-empty `error` marks the failure.
  Raster raster;
  std::string error;
  const bool codestream = size >= 4 && data[0] == 0xff && data[1] == 0x4f;
  opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_set_error_handler(codec, jp2_quiet, nullptr);
  opj_set_warning_handler(codec, jp2_quiet, nullptr);
  opj_set_info_handler(codec, jp2_quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  MemoryStream mem{data, size, 0};
  opj_stream_t* stream = opj_stream_default_create(OPJ_TRUE);
  opj_stream_set_user_data(stream, &mem, nullptr);
  opj_stream_set_user_data_length(stream, size);
  opj_stream_set_read_function(stream, jp2_read);
  opj_stream_set_skip_function(stream, jp2_skip);
  opj_stream_set_seek_function(stream, jp2_seek);
  opj_image_t* image = nullptr;
  if (!opj_setup_decoder(codec, &params) || !opj_read_header(stream, codec, &image)) {
    error = "JPEG 2000 header could not be read";
  } else if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 - image->x0 > max_side ||
             image->y1 - image->y0 > max_side || image->numcomps < 1 || image->numcomps > 4) {
    error = "JPEG 2000 dimensions out of range";
  } else if (!opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream)) {
    error = "JPEG 2000 data could not be decoded";
  } else {
    const std::uint32_t w = image->x1 - image->x0, h = image->y1 - image->y0, c = image->numcomps;
    for (std::uint32_t k = 0; k < c && error.empty(); ++k) {
      const auto& comp = image->comps[k];
      // Each component must have a sample for every pixel, since the loop below uses one index for
      // all of them. Subsampled chroma is therefore refused.
      if (comp.w != w || comp.h != h || comp.data == nullptr || comp.prec < 1 || comp.prec > 16)
        error = "JPEG 2000 components of unequal size";
    }
    if (error.empty()) {
      raster.width = w;
      raster.height = h;
      raster.channels = c;
      raster.pixels.resize(std::size_t(w) * h * c);
      for (std::uint32_t k = 0; k < c; ++k) {
        const auto& comp = image->comps[k];
        const int shift = int(comp.prec) - 8;
        // Signed samples are moved up to start at 0: at 8 bits, -128 becomes 0. Deeper samples are
        // then shifted down and shallower ones up, so 4095 at 12 bits gives 255 and 15 at 4 bits
        // gives 240.
        const int offset = comp.sgnd ? 1 << (comp.prec - 1) : 0;
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
          int v = comp.data[i] + offset;
          v = shift > 0 ? v >> shift : v << -shift;
          raster.pixels[i * c + k] = std::uint8_t(std::clamp(v, 0, 255));
        }
      }
    }
  }
  // Still null when the header could not be read far enough to make an image.
  if (image) opj_image_destroy(image);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  if (!error.empty()) return Failure{std::move(error)};
  return raster;
}

}  // namespace pelura
