#include "imaging/display_decode.h"

#include <string_view>
#include <variant>

#include "imaging/decoded_image_cache.h"
#include "imaging/file_snapshot.h"
#include "imaging/heif_decode.h"
#include "imaging/icns_reader.h"
#include "imaging/image_size.h"
#include "imaging/jpeg_encode.h"
#include "imaging/magick_wand.h"
#include "imaging/pdf_render.h"
#include "imaging/png_codec.h"
#include "imaging/psd_check.h"
#include "imaging/raster_sniff.h"
#include "imaging/raw_decode.h"
#include "imaging/supported_formats.h"

namespace pelura {
namespace {

std::string read_failed(const char* fmt) { return std::string(fmt) + " 读取失败: "; }
std::string encode_failed(const char* fmt) { return std::string(fmt) + " 编码失败: "; }

// A PNG made for display only crosses to the page, so it is written fast:
// zlib level 1 with adaptive filtering (ImageMagick reads PNG quality as
// level * 10 + filter).
constexpr std::size_t kDisplayPngQuality = 15;

// The shared tail of every ImageMagick conversion: orientation, sRGB,
// quality, then the blob in the given format.
Result<ImageBytes> orient_and_encode(MagickWand* wand, const char* fmt, const char* out_format, bool quality) {
  magick::auto_orient(wand);
  if (auto s = magick::transform_to_srgb(wand); !s) return Failure{"色彩空间转换失败: " + s.error()};
  if (quality)
    if (auto s = magick::set_compression_quality(wand, 100); !s) return Failure{"设置质量失败: " + s.error()};
  if (std::string_view(out_format) == "PNG") {
    if (auto s = magick::set_compression_quality(wand, kDisplayPngQuality); !s)
      return Failure{"设置质量失败: " + s.error()};
    magick::reset_unusable_gamma(wand);
  }
  auto out = magick::write_blob(wand, out_format);
  if (!out) return Failure{encode_failed(fmt) + out.error()};
  return out;
}

// `partial` keeps what a coder decoded before it met damage.
Result<ImageBytes> convert_bytes_with_magick(ImageBytes bytes, const char* fmt, const char* coder,
                                             const char* out_format, bool quality, bool partial = false) {
  // The content picks among the raster coders; the extension's is the fall-back.
  if (const char* sniffed = sniff_raster_coder(bytes)) coder = sniffed;
  if (std::string_view(coder) == "PSD")
    if (auto fits = check_psd_length(bytes); !fits) return Failure{read_failed(fmt) + fits.error()};
  if (partial && std::string_view(coder) == "BMP") widen_bmp_52_byte_header(bytes);
  auto read = partial ? magick::read_first_frame_partial(bytes, coder) : magick::read_first_frame(bytes, coder);
  if (!read) return Failure{read_failed(fmt) + read.error()};
  bytes = {};
  return orient_and_encode(read->get(), fmt, out_format, quality);
}

Result<ImageBytes> convert_with_magick(const std::string& path, const char* fmt, const char* coder,
                                       const char* out_format, bool quality, bool partial = false) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return Failure{read_failed(fmt) + snap.error_text()};
  return convert_bytes_with_magick(std::move(snap.bytes), fmt, coder, out_format, quality, partial);
}

}  // namespace

Result<ImageBytes> convert_psd_to_jpeg(const std::string& path) {
  return convert_with_magick(path, "PSD", "PSD", "JPEG", true); }

// libheif decodes; its rows, or its YCbCr planes when they are already in
// the JPEG's own form, go to the JPEG encoder as they are.
Result<ImageBytes> convert_heic_to_jpeg(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return Failure{read_failed("HEIC") + snap.error_text()};
  HeifReader reader;
  if (auto opened = reader.open(snap.bytes); !opened) return Failure{read_failed("HEIC") + opened.error()};
  if (reader.primary_is_jpeg_ycc420()) {
    auto planes = reader.decode_primary_ycc420();
    if (planes) {
      const HeifPicture& p = *planes;
      auto out = encode_jpeg_ycc420({p.planes[0], p.planes[1], p.planes[2], p.plane_strides[0], p.plane_strides[1],
                                     p.plane_strides[2], p.width, p.height},
                                    100, p.icc_profile);
      if (!out) return Failure{encode_failed("HEIC") + out.error()};
      return out;
    }
  }
  auto decoded = reader.decode_primary();
  if (!decoded) return Failure{read_failed("HEIC") + decoded.error()};
  snap.bytes = {};
  const HeifPicture& p = *decoded;
  // Colour stored at half resolution stays so: full-resolution chroma would
  // only repeat it, at several times the encoding time.
  auto out = encode_jpeg({p.pixels, p.stride, p.width, p.height, 3}, 100, p.icc_profile,
                         reader.chroma_halved() ? JpegChroma::halved : JpegChroma::by_quality);
  if (!out) return Failure{encode_failed("HEIC") + out.error()};
  return out;
}

Result<ImageBytes> convert_tiff_to_png(const std::string& path) {
  return convert_with_magick(path, "TIFF", "TIFF", "PNG", false);
}

Result<ImageBytes> convert_raster_to_png(const std::string& path, const std::string& lower_ext) {
  const char* coder = magick_coder_for_extension(lower_ext);
  if (!coder) return Failure{"不支持的文件格式"};
  return convert_with_magick(path, coder, coder, "PNG", false, true);
}

Result<ImageBytes> convert_raw_to_jpeg(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return Failure{read_failed("RAW") + snap.error_text()};
  // A camera's JPEG or a PNG under a RAW name is read as what it is; so is
  // a TIFF whose header the RAW reader does not take.
  if (const char* coder = picture_coder_in_raw(snap.bytes))
    return convert_bytes_with_magick(std::move(snap.bytes), "RAW", coder, "JPEG", true);
  auto developed = develop_raw(snap.bytes);
  const char* sniffed = sniff_raster_coder(snap.bytes);
  if (!developed && sniffed && std::string_view(sniffed) == "TIFF" && !raw_image_size(snap.bytes)) {
    auto tiff = convert_bytes_with_magick(std::move(snap.bytes), "RAW", "TIFF", "JPEG", true);
    if (tiff) return tiff;
  }
  snap.bytes = {};
  if (!developed) return Failure{read_failed("RAW") + developed.error()};
  const Raster& r = *developed;
  const std::string prefix = read_failed("RAW");
  auto made = magick::wand_from_pixels(r.width, r.height, r.channels == 1 ? "I" : "RGB", r.pixels.data(), "black",
                                       {prefix, prefix, prefix});
  if (!made) return std::move(made).failure();
  developed = Raster{};  // the pixels live on in the wand
  return orient_and_encode(made->get(), "RAW", "JPEG", true);
}

Result<ImageBytes> convert_ai_to_jpeg(const std::string& path) {
  auto opened = open_pdf_document(path);
  if (!opened) return std::move(opened).failure();
  auto rendered = render_pdf_page(*opened, 0, DISPLAY_RENDER_DPI);
  opened = Failure{};  // closes the document and frees the PDF lock
  if (!rendered) return std::move(rendered).failure();
  const RenderedPdfPage& page = *rendered;

  auto made = magick::wand_from_pixels(page.width, page.height, "RGBA", page.pixels.data(), "none",
                                       {"设置像素颜色失败: ", "创建空白图像失败: ", "导入像素失败: "});
  if (!made) return std::move(made).failure();
  magick::auto_orient(made->get());
  auto out = magick::write_blob(made->get(), "JPEG");
  if (!out) return Failure{"PDF 编码失败: " + out.error()};
  return out;
}

Result<ImageBytes> convert_icns_to_png(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (snap.error_number != 0) return Failure{"ICNS 文件打开失败: " + snap.error_text()};
  if (!snap.ok()) return Failure{"ICNS 读取失败: " + snap.error_text()};
  auto largest =
      read_largest_icns_icon(snap.bytes, true, {"ICNS 读取失败: ", "ICNS 文件中未找到图标", "ICNS 图标解码失败: "});
  if (!largest) return std::move(largest).failure();
  auto png = encode_png(largest->raster);
  if (!png) return Failure{"ICNS 转 PNG 失败: " + png.error()};
  return png;
}

Result<SharedImageBytes> decode_image_bytes_blocking(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                                     bool is_raw, bool convert) {
  auto ext = path_extension(path);
  if (!ext) return Failure{"无法识别文件扩展名"};
  if (!is_supported_extension(*ext)) return Failure{"不支持的文件格式"};

  Result<ImageBytes> out = ImageBytes{};
  if (*ext == "ai") out = convert_ai_to_jpeg(path);
  else if (*ext == "psd") out = convert_psd_to_jpeg(path);
  else if (*ext == "icns") out = convert_icns_to_png(path);
  else if (*ext == "heic") out = convert_heic_to_jpeg(path);
  else if (is_raw_extension(*ext)) out = convert_raw_to_jpeg(path);
  else if (*ext == "tif" || *ext == "tiff") out = convert_tiff_to_png(path);
  else if (convert && *ext != "svg") out = convert_raster_to_png(path, *ext);
  else {
    FileSnapshot snap = read_file_snapshot(path);
    if (!snap.ok()) return Failure{snap.error_text()};
    out = std::move(snap.bytes);
  }
  if (!out) return std::move(out).failure();

  auto shared = std::make_shared<const ImageBytes>(std::move(out).value());
  // A file rewritten since its time was taken is not stored under that time.
  if (is_raw && file_modified_ms(path) == modified_ms) decoded_image_cache_insert(path, modified_ms, shared, true);
  return SharedImageBytes(std::move(shared));
}

Result<SharedImageBytes> decode_image_for_display(const std::string& path, bool convert) {
  auto modified_ms = file_modified_ms(path);
  if (SharedImageBytes hit = decoded_image_cache_get(path, modified_ms)) return hit;
  auto ext = path_extension(path);
  return decode_image_bytes_blocking(path, modified_ms, is_raw_extension(ext ? *ext : std::string()), convert);
}

}  // namespace pelura
