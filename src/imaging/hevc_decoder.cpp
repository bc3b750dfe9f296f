/*
 * Gives libheif an HEVC decoder plugin that leaves the decoding to libde265. For a picture,
 * libheif makes a decoder, pushes the coded data as NAL units and then asks for the image, which
 * is copied plane by plane into a heif_image. The opaque pointer the callbacks share is one
 * Decoder, made by the first of them and freed by the last. Failures go back as heif_error values.
 */
#include "imaging/hevc_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

namespace pelura {
namespace {

constexpr int MAX_THREADS = 8;

heif_error ok() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }

// The message is passed on as a bare pointer, so it has to outlive the call: string literals and
// libde265's own error texts do.
heif_error failed(heif_suberror_code sub, const char* message) {
  return {heif_error_Decoder_plugin_error, sub, message};
}

struct Decoder {
  de265_decoder_context* context = nullptr;
  bool strict = false;
};

const char* plugin_name() { return "libde265, one picture on several threads"; }

// libheif takes the plugin with the highest priority for a format; 0 means the format is not
// supported.
int plugin_priority(heif_compression_format format) { return format == heif_compression_HEVC ? 200 : 0; }

// hardware_concurrency is 0 where it is not known.
int thread_count() { return std::clamp(int(std::thread::hardware_concurrency()), 1, MAX_THREADS); }

heif_error new_decoder(void** out) {
  auto* decoder = new Decoder;
  decoder->context = de265_new_decoder();
  // `*out` is set only on success, so the half-made Decoder has to be freed here.
  if (!decoder->context) {
    delete decoder;
    return failed(heif_suberror_Unspecified, "the HEVC decoder could not be made");
  }
  // Rows of a picture coded for parallel decoding go to these threads; any
  // other picture is decoded on the calling thread as before.
  de265_start_worker_threads(decoder->context, thread_count());
  *out = decoder;
  return ok();
}

void free_decoder(void* opaque) {
  auto* decoder = static_cast<Decoder*>(opaque);
  if (!decoder) return;
  de265_free_decoder(decoder->context);
  delete decoder;
}

void set_strict(void* opaque, int flag) { static_cast<Decoder*>(opaque)->strict = flag != 0; }

// libheif hands over NAL units, each after its size as 4 bytes, most significant first.
heif_error push_data(void* opaque, const void* data, std::size_t size) {
  auto* decoder = static_cast<Decoder*>(opaque);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 4) return failed(heif_suberror_End_of_data, "a cut-off NAL unit size");
    const std::uint32_t length = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                 std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
    at += 4;
    // `at` never passes `size`, so the subtraction cannot wrap. The second test is there because
    // de265_push_NAL takes the length as an int. Size bytes 0, 0, 1, 2 give 258, so 258 more bytes
    // must follow.
    if (length > size - at || length > 0x7fffffffu) return failed(heif_suberror_End_of_data, "a cut-off NAL unit");
    if (de265_push_NAL(decoder->context, bytes + at, int(length), 0, nullptr) != DE265_OK)
      return failed(heif_suberror_Unspecified, "the HEVC decoder refused a NAL unit");
    at += length;
  }
  return ok();
}

struct Layout {
  heif_colorspace colorspace;
  heif_chroma chroma;
  int planes;
};

bool layout_of(de265_chroma chroma, Layout& out) {
  switch (chroma) {
    case de265_chroma_mono: out = {heif_colorspace_monochrome, heif_chroma_monochrome, 1}; return true;
    case de265_chroma_420: out = {heif_colorspace_YCbCr, heif_chroma_420, 3}; return true;
    case de265_chroma_422: out = {heif_colorspace_YCbCr, heif_chroma_422, 3}; return true;
    case de265_chroma_444: out = {heif_colorspace_YCbCr, heif_chroma_444, 3}; return true;
  }
  return false;
}

// The picture still belongs to libde265, so its samples are copied. The caller owns `*out` on
// success; each failure after heif_image_create has succeeded releases the new image first.
heif_error copy_picture(const de265_image* picture, heif_image** out) {
  Layout layout{};
  if (!layout_of(de265_get_chroma_format(picture), layout))
    return failed(heif_suberror_Unsupported_color_conversion, "an HEVC chroma format libheif does not take");
  const int width = de265_get_image_width(picture, 0), height = de265_get_image_height(picture, 0);
  if (width <= 0 || height <= 0) return failed(heif_suberror_Invalid_image_size, "an HEVC picture without a size");
  heif_image* image = nullptr;
  heif_error err = heif_image_create(width, height, layout.colorspace, layout.chroma, &image);
  if (err.code != heif_error_Ok) return err;
  static const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int c = 0; c < layout.planes; c++) {
    const int w = de265_get_image_width(picture, c), h = de265_get_image_height(picture, c);
    const int bits = de265_get_bits_per_pixel(picture, c);
    int source_stride = 0;
    const std::uint8_t* source = de265_get_image_plane(picture, c, &source_stride);
    if (w <= 0 || h <= 0 || bits <= 0 || bits > 16 || !source) {
      heif_image_release(image);
      return failed(heif_suberror_Unspecified, "an HEVC picture without a plane");
    }
    err = heif_image_add_plane(image, channels[c], w, h, bits);
    if (err.code != heif_error_Ok) {
      heif_image_release(image);
      return err;
    }
    int target_stride = 0;
    std::uint8_t* target = heif_image_get_plane(image, channels[c], &target_stride);
    // Samples deeper than 8 bits take two bytes: 100 samples at 10 bits make a 200-byte row.
    // Either stride may be longer than that, so rows are copied one at a time.
    const std::size_t row = std::size_t(w) * (bits > 8 ? 2 : 1);
    if (!target || std::size_t(target_stride) < row || std::size_t(source_stride) < row) {
      heif_image_release(image);
      return failed(heif_suberror_Unspecified, "an HEVC plane wider than its rows");
    }
    for (int y = 0; y < h; y++)
      std::memcpy(target + std::size_t(y) * target_stride, source + std::size_t(y) * source_stride, row);
  }
  *out = image;
  return ok();
}

heif_error decode_image(void* opaque, heif_image** out) {
  auto* decoder = static_cast<Decoder*>(opaque);
  de265_decoder_context* context = decoder->context;
  // Tells libde265 that no more data will come, so it finishes the picture instead of waiting for
  // further input.
  if (de265_flush_data(context) != DE265_OK) return failed(heif_suberror_Unspecified, "the HEVC data ended badly");
  // The decoder keeps saying there is more until its picture is taken.
  const de265_image* picture = nullptr;
  for (int more = 1; more && !picture;) {
    more = 0;
    const de265_error err = de265_decode(context, &more);
    // Running out of input is not a failure by itself: a finished picture may still be queued, so
    // it is asked for once more before the loop ends. Warnings pass de265_isOK and stop the
    // decoding only in strict mode.
    const bool waiting = err == DE265_ERROR_WAITING_FOR_INPUT_DATA;
    if (!waiting && (!de265_isOK(err) || (decoder->strict && err != DE265_OK)))
      return failed(heif_suberror_Unspecified, de265_get_error_text(err));
    picture = de265_get_next_picture(context);
    if (waiting) break;
  }
  if (!picture) return failed(heif_suberror_Unspecified, "the HEVC data held no picture");
  heif_error err = copy_picture(picture, out);
  // Must come after the copy, since it gives the picture's buffers back to libde265.
  de265_release_next_picture(context);
  return err;
}

// libheif keeps the pointer to this table, so it has to live as long as the program. Fields not
// set here stay null.
const heif_decoder_plugin plugin = [] {
  heif_decoder_plugin p{};
  p.plugin_api_version = 2;
  p.get_plugin_name = plugin_name;
  p.does_support_format = plugin_priority;
  p.new_decoder = new_decoder;
  p.free_decoder = free_decoder;
  p.push_data = push_data;
  p.decode_image = decode_image;
  p.set_strict_decoding = set_strict;
  return p;
}();

}  // namespace

void register_threaded_hevc_decoder() {
  static std::once_flag once;
  std::call_once(once, [] { heif_register_decoder_plugin(&plugin); });
}

}  // namespace pelura
