// HEIC: libheif decodes for display and thumbnails; ImageMagick measures it
// and reads its metadata.
#include <algorithm>

#include "imaging/display_decode.h"
#include "imaging/display_prefetch.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/signature.h"
#include "imaging/formats/support.h"
#include "imaging/heif_decode.h"
#include "imaging/jpeg_encode.h"
#include "imaging/jpeg_header.h"
#include "imaging/pixel_budget.h"
#include "imaging/raster_shrink.h"
#include "core/host_texts.h"

namespace pelura {
namespace formats {
namespace {

// Bytes per pixel of libheif's work beside the file's own bytes: RGB or
// YCbCr planes and the JPEG.
constexpr std::uint64_t HEIF_DISPLAY_BYTES_PER_PIXEL = 8;

std::uint64_t heif_display_work(const ImageBytes& bytes) {
  HeifReader header;
  if (!header.open(bytes)) return 0;
  return pixel_work_bytes(header.width(), header.height(), HEIF_DISPLAY_BYTES_PER_PIXEL);
}

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_heic_to_jpeg(path); }

// The copy made from the primary image's own Y, Cb and Cr planes, each
// resampled on its own, with no conversion through RGB. Nothing when the
// decoder gives no such planes, so the RGB road is taken.
std::optional<ScreenBytes> ycc420_screen_copy(HeifReader& reader, std::uint32_t factor, ImageSize target) {
  auto planes = reader.decode_primary_ycc420();
  if (!planes) return std::nullopt;
  const HeifPicture& p = *planes;
  const std::uint32_t chroma_width = (p.width + 1) / 2, chroma_height = (p.height + 1) / 2;
  const ImageSize chroma_target{(target.width + 1) / 2, (target.height + 1) / 2};
  Raster y = screen_raster(p.planes[0], p.plane_strides[0], p.width, p.height, 1, factor, target);
  Raster cb = screen_raster(p.planes[1], p.plane_strides[1], chroma_width, chroma_height, 1, factor, chroma_target);
  Raster cr = screen_raster(p.planes[2], p.plane_strides[2], chroma_width, chroma_height, 1, factor, chroma_target);
  if (cb.width != (y.width + 1) / 2 || cb.height != (y.height + 1) / 2 || cr.width != cb.width ||
      cr.height != cb.height)
    return std::nullopt;
  auto out = encode_jpeg_ycc420(
      {y.pixels.data(), cb.pixels.data(), cr.pixels.data(), y.width, cb.width, cr.width, y.width, y.height},
      SCREEN_COPY_QUALITY, p.icc_profile);
  if (!out) return std::nullopt;
  const ImageSize photo{reader.width(), reader.height()};
  return ScreenBytes{std::move(out).value(), true, double(y.width) / photo.width, photo};
}

// The primary image resampled to the picture fitted into the box; the whole
// conversion when that is more than half of it.
Result<ScreenBytes> screen(const std::string& path, const std::string& ext, ScreenBox box) {
  BudgetedFile file = read_file_within_budget(path, heif_display_work);
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return prefixed(read_failed_prefix("HEIC"), snap.failure());
  HeifReader reader;
  if (auto opened = reader.open(snap.bytes); !opened) return prefixed(read_failed_prefix("HEIC"), opened.failure());
  const std::uint32_t width = reader.width(), height = reader.height();
  const ImageSize target = screen_fit_size(width, height, box);
  const std::uint32_t factor = shrink_factor(width, height, target.width, target.height);
  if (factor < 2) {
    snap.bytes = {};
    file.lease.release();
    auto whole = display(path, ext, false);
    if (!whole) return std::move(whole).failure();
    return ScreenBytes{std::move(whole).value()};
  }
  if (reader.primary_is_jpeg_ycc420())
    if (auto copy = ycc420_screen_copy(reader, factor, target)) return std::move(*copy);
  auto decoded = reader.decode_primary();
  if (!decoded) return prefixed(read_failed_prefix("HEIC"), decoded.failure());
  snap.bytes = {};
  const HeifPicture& p = *decoded;
  Raster shrunk = screen_raster(p.pixels, p.stride, p.width, p.height, 3, factor, target);
  auto out = encode_jpeg({shrunk.pixels.data(), std::size_t(shrunk.width) * 3, shrunk.width, shrunk.height, 3},
                         SCREEN_COPY_QUALITY, p.icc_profile, JpegChroma::halved);
  if (!out) return prefixed(encode_failed_prefix("HEIC"), out.failure());
  return ScreenBytes{std::move(out).value(), true, double(shrunk.width) / width, {width, height}};
}

}  // namespace

const FormatHandlers heif = {magick_header, display, magick_family_thumbnail, magick_metadata, screen};

// An ISO media file whose major brand is one of HEIF's still-image brands.
bool is_heic(const ImageBytes& b) {
  if (!has(b, 4, "ftyp", 4) || b.size() < 12) return false;
  static const char* brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
  for (const char* brand : brands)
    if (has(b, 8, brand, 4)) return true;
  return false;
}

Result<ImageBytes> heic_thumbnail(const std::string& path, const ImageBytes& bytes, std::uint32_t max_size) {
  HeifReader reader;
  if (auto opened = reader.open(bytes); !opened) return prefixed("HEIC read failed: ", opened.failure());
  auto [tw, th] = thumbnail_target_size(reader.width(), reader.height(), max_size);
  std::optional<HeifPicture> own = reader.decode_thumbnail_covering(std::max(tw, th));
  if (!own)
    if (auto made = take_prefetch_for_thumbnail(path)) {
      auto copy = jpeg_shown_size(**made);
      if (copy && copy->width >= tw && copy->height >= th)
        if (auto out = jpeg_thumbnail(**made, max_size, 0, reader.width(), reader.height())) return out;
    }
  Result<HeifPicture> decoded = own ? Result<HeifPicture>(std::move(*own)) : reader.decode_primary();
  if (!decoded) return prefixed("HEIC decode failed: ", decoded.failure());
  const HeifPicture& p = *decoded;
  return raster_thumbnail(p.pixels, p.stride, p.width, p.height, 3, tw, th, p.icc_profile);
}

}  // namespace formats

// libheif decodes; its rows, or its YCbCr planes when they are already in
// the JPEG's own form, go to the JPEG encoder as they are.
Result<ImageBytes> convert_heic_to_jpeg(const std::string& path) {
  BudgetedFile file = read_file_within_budget(path, formats::heif_display_work);
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return prefixed(read_failed_prefix("HEIC"), snap.failure());
  HeifReader reader;
  if (auto opened = reader.open(snap.bytes); !opened) return prefixed(read_failed_prefix("HEIC"), opened.failure());
  if (reader.primary_is_jpeg_ycc420()) {
    auto planes = reader.decode_primary_ycc420();
    if (planes) {
      const HeifPicture& p = *planes;
      auto out = encode_jpeg_ycc420({p.planes[0], p.planes[1], p.planes[2], p.plane_strides[0], p.plane_strides[1],
                                     p.plane_strides[2], p.width, p.height},
                                    100, p.icc_profile);
      if (!out) return prefixed(encode_failed_prefix("HEIC"), out.failure());
      return out;
    }
  }
  auto decoded = reader.decode_primary();
  if (!decoded) return prefixed(read_failed_prefix("HEIC"), decoded.failure());
  snap.bytes = {};
  const HeifPicture& p = *decoded;
  // Colour stored at half resolution stays so: full-resolution chroma would
  // only repeat it, at several times the encoding time.
  auto out = encode_jpeg({p.pixels, p.stride, p.width, p.height, 3}, 100, p.icc_profile,
                         reader.chroma_halved() ? JpegChroma::halved : JpegChroma::by_quality);
  if (!out) return prefixed(encode_failed_prefix("HEIC"), out.failure());
  return out;
}

}  // namespace pelura
