/*
 * Decodes HEIF files held in memory through libheif, giving a picture either as interleaved 8-bit
 * RGB or as three 4:2:0 YCbCr planes. HeifReader::open has to succeed first: it parses the bytes,
 * takes the primary image's handle, checks its size and sets the side limit later decodes run
 * under. The RGB calls meet in decode, while decode_primary_ycc420 first asks
 * primary_is_jpeg_ycc420, whose answer rests partly on a byte scan made during open. Both paths
 * finish with read_icc_profile. A HeifPicture shares ownership of the decoded image, and its pixel
 * pointers lead into that image.
 */
#include "imaging/heif_decode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <vector>

#include "imaging/hevc_decoder.h"
#include "imaging/magick_wand.h"

namespace pelura {
namespace {

// A null or empty message falls back to the numeric code, so a failure always carries some text.
std::string error_text(const heif_error& err) {
  std::string text = err.message ? err.message : "";
  return text.empty() ? "libheif error " + std::to_string(int(err.code)) : text;
}

struct HandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// A negative side counts as 0.
std::uint32_t longer_side(const heif_image_handle* h) {
  const int w = heif_image_handle_get_width(h), height = heif_image_handle_get_height(h);
  return std::uint32_t(std::max(0, std::max(w, height)));
}

// The chroma_format_idc of each 'hvcC' box in the file's first megabyte
// (where the meta box sits): true when there is one and all say 4:2:0.
bool hevc_chroma_halved(const ImageBytes& file) {
  const std::size_t end = std::min<std::size_t>(file.size(), 1 << 20);
  int found = 0;
  // Starts at 4 because the box size stands in the four bytes before the type. The bound keeps the
  // furthest byte read, i + 4 + 16, inside the scanned range.
  for (std::size_t i = 4; i + 4 + 17 <= end; ++i) {
    if (file[i] != 'h' || file[i + 1] != 'v' || file[i + 2] != 'c' || file[i + 3] != 'C') continue;
    const std::uint32_t size = std::uint32_t(file[i - 4]) << 24 | std::uint32_t(file[i - 3]) << 16 |
                               std::uint32_t(file[i - 2]) << 8 | file[i - 1];
    // An 8-byte box header and the 23 fixed bytes of the HEVC configuration are the least a real
    // box holds; a smaller size means the four letters matched by chance.
    if (size < 8 + 23) continue;
    // The low two bits of byte 16 of the configuration hold chroma_format_idc, where 1 is 4:2:0.
    if ((file[i + 4 + 16] & 3) != 1) return false;
    ++found;
  }
  return found > 0;
}

// The decoded image of the handle, or the decoder's text.
Result<std::shared_ptr<heif_image>> decode_image(heif_image_handle* handle, heif_colorspace colorspace,
                                                 heif_chroma chroma, const heif_decoding_options* options) {
  heif_image* raw = nullptr;
  heif_error err = heif_decode_image(handle, &raw, colorspace, chroma, options);
  if (err.code != heif_error_Ok || !raw) {
    if (raw) heif_image_release(raw);
    return Failure{error_text(err)};
  }
  // The deleter releases the image with its last owner; plane pointers taken from it are valid
  // only until then.
  return std::shared_ptr<heif_image>(raw, heif_image_release);
}

}  // namespace

HeifReader::HeifReader() = default;

// The handle goes before the context it was taken from.
HeifReader::~HeifReader() {
  if (primary_) heif_image_handle_release(primary_);
  if (context_) heif_context_free(context_);
}

Status HeifReader::open(const ImageBytes& file) {
  if (file.empty()) return Failure{"empty file"};
  register_threaded_hevc_decoder();
  context_ = heif_context_alloc();
  if (!context_) return Failure{"out of memory"};
  // libheif keeps referring to the caller's buffer instead of copying it, so `file` must stay
  // alive and unchanged while this reader is in use.
  heif_error err = heif_context_read_from_memory_without_copy(context_, file.data(), file.size(), nullptr);
  if (err.code != heif_error_Ok) return Failure{error_text(err)};
  err = heif_context_get_primary_image_handle(context_, &primary_);
  if (err.code != heif_error_Ok) return Failure{error_text(err)};
  const int w = heif_image_handle_get_width(primary_), h = heif_image_handle_get_height(primary_);
  if (w <= 0 || h <= 0) return Failure{"the image has no size"};
  // Counts three bytes per RGB pixel, multiplied in 64 bits so that large sides cannot overflow:
  // 8000x6000 comes to 144,000,000 bytes.
  if (std::uint64_t(w) > magick::MAX_IMAGE_SIDE || std::uint64_t(h) > magick::MAX_IMAGE_SIDE ||
      std::uint64_t(w) * std::uint64_t(h) * 3 > magick::MAX_MEMORY_BYTES)
    return Failure{"image size " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the limit"};
  // Nothing decoded may be larger on a side than the image states, bar the
  // coder's padding: a grid or overlay canvas claiming more fails instead of
  // being allocated. Never above libheif's own limit.
  constexpr int kCodedPadding = 64, kLibheifSideLimit = 32768;
  // A 4032x3024 image gets a limit of 4096; a longer side above 32704 gets 32768.
  heif_context_set_maximum_image_size_limit(context_, std::min(std::max(w, h) + kCodedPadding, kLibheifSideLimit));
  width_ = std::uint32_t(w);
  height_ = std::uint32_t(h);
  chroma_halved_ = hevc_chroma_halved(file);
  return {};
}

Result<HeifPicture> HeifReader::decode_primary() {
  if (!primary_) return Failure{"no image opened"};
  return decode(primary_);
}

// Picks the smallest embedded thumbnail whose longer side reaches `longer`: for 400, with
// thumbnails of 320, 512 and 1024 beside a 4032 primary, it takes 512. Nothing suitable, or a
// failed decode, gives nullopt rather than an error.
std::optional<HeifPicture> HeifReader::decode_thumbnail_covering(std::uint32_t longer) {
  if (!primary_ || longer == 0) return std::nullopt;
  const int count = heif_image_handle_get_number_of_thumbnails(primary_);
  if (count <= 0) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  heif_image_handle_get_list_of_thumbnail_IDs(primary_, ids.data(), count);
  Handle best;
  for (heif_item_id id : ids) {
    heif_image_handle* raw = nullptr;
    if (heif_image_handle_get_thumbnail(primary_, id, &raw).code != heif_error_Ok || !raw) continue;
    Handle thumb(raw);
    const std::uint32_t side = longer_side(thumb.get());
    // A thumbnail as large as the primary is passed over, as decoding it would save nothing.
    if (side < longer || side >= longer_side(primary_)) continue;
    if (!best || side < longer_side(best.get())) best = std::move(thumb);
  }
  if (!best) return std::nullopt;
  auto out = decode(best.get());
  if (!out) return std::nullopt;
  return std::move(out).value();
}

Result<HeifPicture> HeifReader::decode(heif_image_handle* handle) {
  heif_decoding_options* options = heif_decoding_options_alloc();
  // Deeper images are brought down to 8 bits, which the three bytes per pixel below rely on.
  options->convert_hdr_to_8bit = 1;
  auto decoded = decode_image(handle, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options);
  // Freed before the result is looked at, so the failure return does not leak the options.
  heif_decoding_options_free(options);
  if (!decoded) return std::move(decoded).failure();
  HeifPicture pic;
  pic.image = std::move(decoded).value();
  heif_image* raw = pic.image.get();
  int stride = 0;
  pic.pixels = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
  const int w = heif_image_get_width(raw, heif_channel_interleaved);
  const int h = heif_image_get_height(raw, heif_channel_interleaved);
  // Rows may be padded, so the stride can exceed w * 3 but not fall below it: 100 pixels need at
  // least 300 bytes. Readers must step by the stride, not the width.
  if (!pic.pixels || w <= 0 || h <= 0 || stride < w * 3) return Failure{"the decoder gave no RGB image"};
  pic.stride = std::size_t(stride);
  pic.width = std::uint32_t(w);
  pic.height = std::uint32_t(h);
  read_icc_profile(pic);
  return pic;
}

// The primary's profile also describes its thumbnails.
void HeifReader::read_icc_profile(HeifPicture& pic) const {
  const std::size_t icc_size = heif_image_handle_get_raw_color_profile_size(primary_);
  // The profile is optional: with none, or one of 16 MiB or more, icc_profile stays empty and the
  // picture still succeeds.
  if (icc_size > 0 && icc_size < (std::size_t(16) << 20)) {
    pic.icc_profile.resize(icc_size);
    // A failed read clears the buffer, so its zero filling is not taken for a profile.
    if (heif_image_handle_get_raw_color_profile(primary_, pic.icc_profile.data()).code != heif_error_Ok)
      pic.icc_profile.clear();
  }
}

// True when the primary's planes can serve as JPEG's usual YCbCr without colour conversion: 8
// bits, halved chroma, a BT.601 matrix and full range.
bool HeifReader::primary_is_jpeg_ycc420() const {
  if (!primary_ || !chroma_halved_) return false;
  if (heif_image_handle_get_luma_bits_per_pixel(primary_) != 8 ||
      heif_image_handle_get_chroma_bits_per_pixel(primary_) != 8)
    return false;
  heif_color_profile_nclx* nclx = nullptr;
  // With no nclx profile to read, the depth and chroma checks alone decide.
  if (heif_image_handle_get_nclx_color_profile(primary_, &nclx).code != heif_error_Ok || !nclx) return true;
  // Both names stand for the same BT.601 coefficients, so either is accepted.
  const bool jpeg_form = (nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_601_6 ||
                          nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G) &&
                         nclx->full_range_flag;
  heif_nclx_color_profile_free(nclx);
  return jpeg_form;
}

Result<HeifPicture> HeifReader::decode_primary_ycc420() {
  if (!primary_is_jpeg_ycc420()) return Failure{"the image is not 8-bit 4:2:0 YCbCr"};
  auto decoded = decode_image(primary_, heif_colorspace_YCbCr, heif_chroma_420, nullptr);
  if (!decoded) return std::move(decoded).failure();
  HeifPicture pic;
  pic.image = std::move(decoded).value();
  heif_image* raw = pic.image.get();
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int i = 0; i < 3; ++i) {
    int stride = 0;
    pic.planes[i] = heif_image_get_plane_readonly(raw, channels[i], &stride);
    // A negative stride becomes 0 and then fails the row width check below, instead of wrapping to
    // a huge size.
    pic.plane_strides[i] = std::size_t(std::max(0, stride));
    if (!pic.planes[i] || heif_image_get_bits_per_pixel(raw, channels[i]) != 8)
      return Failure{"the decoder gave no 8-bit YCbCr planes"};
  }
  const int w = heif_image_get_width(raw, heif_channel_Y), h = heif_image_get_height(raw, heif_channel_Y);
  const int cw = heif_image_get_width(raw, heif_channel_Cb), ch = heif_image_get_height(raw, heif_channel_Cb);
  // Chroma sides are half the luma sides rounded up, so 101x75 luma needs 51x38 for both Cb and
  // Cr. Each stride must also cover its plane's row, or reading a row would run into the next.
  if (w <= 0 || h <= 0 || cw != (w + 1) / 2 || ch != (h + 1) / 2 || heif_image_get_width(raw, heif_channel_Cr) != cw ||
      heif_image_get_height(raw, heif_channel_Cr) != ch || pic.plane_strides[0] < std::size_t(w) ||
      pic.plane_strides[1] < std::size_t(cw) || pic.plane_strides[2] < std::size_t(cw))
    return Failure{"the decoder gave planes of unexpected sizes"};
  pic.width = std::uint32_t(w);
  pic.height = std::uint32_t(h);
  read_icc_profile(pic);
  return pic;
}

}  // namespace pelura
