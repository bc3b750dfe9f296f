// Camera RAW through LibRaw (pixels, previews, sizes) and exiv2 (metadata).
// A JPEG or PNG under a RAW name is read as what it is; so is a TIFF whose
// header LibRaw does not take, as most RAW formats are TIFF containers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/support.h"
#include "imaging/jpeg_encode.h"
#include "imaging/pixel_budget.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"
#include "platform/os_error.h"
#include "core/host_texts.h"

namespace pelura {
namespace formats {
namespace {

// "JPEG" or "PNG" when the bytes are one of those (no RAW format is), else
// null. TIFF content is left to the RAW reader first.
const char* picture_coder_in_raw(const ImageBytes& b) {
  const char* coder = sniff_raster_coder(b);
  if (coder && (std::strcmp(coder, "JPEG") == 0 || std::strcmp(coder, "PNG") == 0)) return coder;
  return nullptr;
}

bool is_tiff_content(const ImageBytes& b) {
  const char* sniffed = sniff_raster_coder(b);
  return sniffed && std::string_view(sniffed) == "TIFF";
}

// Bytes per pixel of LibRaw's display work: raw data, its 16-bit working
// image and the 8-bit result, then the image and the JPEG.
std::uint64_t raw_display_bytes_per_pixel() { return 2 + 8 + 3 + magick::pixel_bytes() + 3; }

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_raw_to_jpeg(path); }

// The first bytes of a regular file (fewer when it is shorter); the
// operating system's text when the path is not a regular file that can be
// opened for reading.
Result<ImageBytes> read_head_of_regular_file(const std::string& path, std::size_t length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return os_failure(errno);
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? (S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : 0;
  ImageBytes head(length);
  ssize_t got = 0;
  if (!err) {
    do got = ::pread(fd, head.data(), length, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) err = errno;
  }
  ::close(fd);
  if (err) return os_failure(err);
  head.resize(std::size_t(got));
  return head;
}

// LibRaw reads the header alone, not the whole file. A JPEG or PNG under a
// RAW name, or a TIFF LibRaw does not take, is measured as what it is.
std::optional<ImageSize> header(const std::string& path, const std::string& ext) {
  auto head = read_head_of_regular_file(path, 32);
  if (!head) return std::nullopt;
  if (!picture_coder_in_raw(*head)) {
    auto size = raw_image_size_of_file(path);
    if (size || !is_tiff_content(*head)) return size;
  }
  return magick_header(path, ext);
}

// The embedded preview when it covers the target, else a half-size
// development; a RAW file is never developed at full size here.
Result<ImageBytes> raw_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto read = read_raw_thumbnail_source(path);
  if (!read) return prefixed("RAW read failed: ", read.failure());
  const RawThumbnailSource& source = *read;
  auto [tw, th] = thumbnail_target_size(source.width, source.height, max_size);
  const std::uint32_t longer = std::max(tw, th);
  // A covering preview is decoded (a JPEG at its DCT scale); else LibRaw
  // holds the raw data and a half-size 16-bit image, then 8-bit rows.
  std::uint64_t need = scaled_work_bytes(source.width, source.height, 2 + 2 + 1, max_size);
  if (source.preview == RawThumbnailSource::Preview::jpeg) {
    auto [pw, ph] = magick::declared_size(source.preview_bytes, "JPEG");
    if (std::max(pw, ph) >= longer)
      need = jpeg_decoded_pixels(pw, ph, longer) * magick::pixel_bytes() +
             pixel_work_bytes(tw, th, target_bytes_per_pixel());
  } else if (source.preview == RawThumbnailSource::Preview::rgb &&
             std::max(source.preview_width, source.preview_height) >= longer) {
    need = scaled_work_bytes(source.preview_width, source.preview_height, 3, max_size);
  }
  PixelLease lease = pixel_budget().acquire(need);
  if (source.preview == RawThumbnailSource::Preview::jpeg) {
    auto header = magick::read_first_frame(source.preview_bytes, "JPEG", true);
    if (header && std::max(magick::image_width(header->get()), magick::image_height(header->get())) >= longer) {
      auto out = jpeg_thumbnail(source.preview_bytes, max_size, source.orientation, source.width, source.height);
      if (out) return out;
    }
  } else if (source.preview == RawThumbnailSource::Preview::rgb &&
             std::max(source.preview_width, source.preview_height) >= longer) {
    // Unturned pixels: orientation is applied after the shrink.
    const bool turned = source.orientation >= 5;
    auto out = [&, tw = tw, th = th]() -> Result<ImageBytes> {
      Raster small =
          box_shrink(source.preview_bytes.data(), std::size_t(source.preview_width) * 3, source.preview_width,
                     source.preview_height, 3,
                     shrink_factor(source.preview_width, source.preview_height, turned ? th : tw, turned ? tw : th));
      constexpr std::string_view prefix = "preview import failed: ";
      auto made = magick::wand_from_pixels(small.width, small.height, "RGB", small.pixels.data(), "black",
                                           {prefix, prefix, prefix});
      if (!made) return std::move(made).failure();
      magick::set_orientation(made->get(), source.orientation);
      return orient_scale_encode(made->get(), tw, th);
    }();
    if (out) return out;
  }
  auto developed = develop_raw_half_size(path);
  if (!developed) return prefixed("RAW read failed: ", developed.failure());
  const Raster& r = *developed;
  return raster_thumbnail(r.pixels.data(), std::size_t(r.width) * r.channels, r.width, r.height, r.channels, tw, th);
}

Result<ImageBytes> any_raw_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size) {
  auto head = read_head_of_regular_file(path, 32);
  if (!head) return std::move(head).failure();
  // LibRaw reads the header and the preview alone, not the whole file. A
  // JPEG or PNG under a RAW name, or a TIFF whose header LibRaw does not
  // take, is read by ImageMagick as what it is.
  if (picture_coder_in_raw(*head)) return magick_thumbnail(path, ext, max_size);
  auto raw = raw_thumbnail(path, max_size);
  if (raw || !is_tiff_content(*head)) return raw;
  return magick_thumbnail(path, ext, max_size, std::move(raw));
}

Result<ThumbnailImage> thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size) {
  magick::ensure_magick();
  return reported_thumbnail(upper_kind(ext), path, any_raw_thumbnail(path, ext, max_size));
}

// exiv2 first; a file it cannot read falls back, after one line on standard
// output, to LibRaw and then to ImageMagick.
Result<FileMetadata> metadata(const std::string& path, const std::string& ext) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return prefixed(MAGICK_METADATA_PREFIX, snap.failure());
  Result<FileMetadata> raw = read_raw_exif_metadata(snap.bytes);
  if (raw) return cleaned(std::move(raw));
  // One write, so lines of readings running side by side stay whole.
  std::string line =
      std::string(RAW_EXIF_READER_NAME) + " 读取 RAW 失败，fallback 到 ImageMagick: " + raw.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // ImageMagick reads no RAW file here; LibRaw reads the header of most.
  Result<FileMetadata> header = read_libraw_metadata(snap.bytes);
  if (header) return cleaned(std::move(header));
  return magick_metadata_of(snap.bytes, ext);
}

// A half-size development resampled to the picture fitted into the box; the
// full development when half size is too small for it, and a picture under a
// RAW name as `display` answers it.
Result<ScreenBytes> screen(const std::string& path, const std::string& ext, ScreenBox box) {
  auto whole = [&]() -> Result<ScreenBytes> {
    auto out = decode_image_for_display(path);
    if (!out) return std::move(out).failure();
    return ScreenBytes{**out};
  };
  auto head = read_head_of_regular_file(path, 32);
  if (!head || picture_coder_in_raw(*head)) return whole();
  const auto size = raw_image_size_of_file(path);
  if (!size) return whole();
  const ImageSize target = screen_fit_size(size->width, size->height, box);
  if (target.width * 2 > size->width) return whole();
  PixelLease lease = pixel_budget().acquire(pixel_work_bytes(size->width / 2, size->height / 2, 2 + 2 + 1));
  auto developed = develop_raw_half_size(path);
  if (!developed) return prefixed("RAW read failed: ", developed.failure());
  const Raster& r = *developed;
  const std::uint32_t factor = shrink_factor(r.width, r.height, target.width, target.height);
  const Raster shrunk =
      screen_raster(r.pixels.data(), std::size_t(r.width) * r.channels, r.width, r.height, r.channels, factor, target);
  auto out = encode_jpeg(
      {shrunk.pixels.data(), std::size_t(shrunk.width) * shrunk.channels, shrunk.width, shrunk.height, shrunk.channels},
      SCREEN_COPY_QUALITY, {}, JpegChroma::halved);
  if (!out) return std::move(out).failure();
  return ScreenBytes{std::move(out).value(), true, double(shrunk.width) / size->width, *size};
}

}  // namespace

const FormatHandlers raw = {header, display, thumbnail, metadata, screen};

}  // namespace formats

Result<ImageBytes> convert_raw_to_jpeg(const std::string& path) {
  using namespace formats;
  BudgetedFile file = read_file_within_budget(path, [](const ImageBytes& bytes) -> std::uint64_t {
    if (const char* coder = picture_coder_in_raw(bytes)) return magick_display_work(bytes, coder);
    auto size = raw_image_size(bytes);
    return size ? pixel_work_bytes(size->width, size->height, raw_display_bytes_per_pixel()) : 0;
  });
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return prefixed(read_failed_prefix("RAW"), snap.failure());
  // A camera's JPEG or a PNG under a RAW name is read as what it is; so is
  // a TIFF whose header the RAW reader does not take.
  if (const char* coder = picture_coder_in_raw(snap.bytes))
    return convert_bytes_with_magick(std::move(snap.bytes), "RAW", coder, "JPEG", true);
  auto developed = develop_raw(snap.bytes);
  if (!developed && is_tiff_content(snap.bytes) && !raw_image_size(snap.bytes)) {
    auto tiff = convert_bytes_with_magick(std::move(snap.bytes), "RAW", "TIFF", "JPEG", true);
    if (tiff) return tiff;
  }
  snap.bytes = {};
  if (!developed) return prefixed(read_failed_prefix("RAW"), developed.failure());
  const Raster& r = *developed;
  const std::string prefix = read_failed_prefix("RAW");
  auto made = magick::wand_from_pixels(r.width, r.height, r.channels == 1 ? "I" : "RGB", r.pixels.data(), "black",
                                       {prefix, prefix, prefix});
  if (!made) return std::move(made).failure();
  developed = Raster{};  // the pixels live on in the wand
  return orient_and_encode(made->get(), "RAW", "JPEG", true);
}

}  // namespace pelura
