#include "imaging/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <variant>

#include "imaging/file_snapshot.h"
#include "imaging/heif_decode.h"
#include "imaging/icns_reader.h"
#include "imaging/image_size.h"
#include "imaging/magick_wand.h"
#include "imaging/pdf_render.h"
#include "imaging/pixel_budget.h"
#include "imaging/png_codec.h"
#include "imaging/psd_check.h"
#include "imaging/raster_shrink.h"
#include "imaging/raster_sniff.h"
#include "imaging/raw_decode.h"
#include "imaging/supported_formats.h"
#include "imaging/svg_facts.h"
#include "platform/os_error.h"

namespace pelura {
namespace {

std::uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // negative or NaN
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// One line per failure; written whole so concurrent failures do not interleave.
void report_failure(const char* kind, const std::string& path, const std::string& reason) {
  std::string line = std::string(kind) + " thumbnail failed for " + path + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

Result<ThumbnailImage> jpeg(Result<ImageBytes> out) {
  if (!out) return std::move(out).failure();
  return ThumbnailImage{std::move(out).value(), "image/jpeg"};
}

// The failures of wand_from_pixels, worded by their step.
constexpr magick::PixelStepPrefixes PIXEL_STEP_TEXT = {"set pixel color failed: ", "create blank image failed: ",
                                                       "import pixels failed: "};

// Bytes per pixel the scaled result takes: its image and its JPEG.
std::uint64_t target_bytes_per_pixel() { return magick::pixel_bytes() + 4; }

// The work of a thumbnail from a source of width x height decoded at
// `per_source_pixel` bytes each, scaled to the target.
std::uint64_t scaled_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_source_pixel,
                                std::uint32_t max_size) {
  auto [tw, th] = thumbnail_target_size(std::uint32_t(std::min<std::uint64_t>(width, UINT32_MAX)),
                                        std::uint32_t(std::min<std::uint64_t>(height, UINT32_MAX)), max_size);
  return pixel_work_bytes(width, height, per_source_pixel) + pixel_work_bytes(tw, th, target_bytes_per_pixel());
}

// Pixels a JPEG of width x height decodes to at the smallest DCT scale that
// still covers the target, in either orientation.
std::uint64_t jpeg_decoded_pixels(std::uint64_t width, std::uint64_t height, std::uint32_t max_size) {
  auto [tw, th] = thumbnail_target_size(std::uint32_t(width), std::uint32_t(height), max_size);
  const std::uint64_t long_target = std::max(tw, th), short_target = std::min(tw, th);
  for (std::uint64_t d : {8, 4, 2}) {
    const std::uint64_t w = (width + d - 1) / d, h = (height + d - 1) / d;
    if (std::max(w, h) >= long_target && std::min(w, h) >= short_target) return w * h;
  }
  return width * height;
}

// RGBA pixels to a scaled JPEG: scaled first, oriented last.
Result<ImageBytes> encode_rgba(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                               std::uint32_t max_size) {
  auto made = magick::wand_from_pixels(width, height, "RGBA", pixels, "none", PIXEL_STEP_TEXT);
  if (!made) return std::move(made).failure();
  MagickWand* wand = made->get();
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  if (auto s = magick::resize(wand, tw, th); !s) return Failure{"resize failed: " + s.error()};
  magick::auto_orient(wand);
  auto out = magick::write_blob(wand, "JPEG");
  if (!out) return Failure{"write blob failed: " + out.error()};
  return out;
}

Result<ImageBytes> illustrator_thumbnail(const std::string& path, std::uint32_t max_size) {
  // The renderer's bitmap and the RGBA copy, then the image and its scaled result.
  PixelLease lease;
  auto opened = open_pdf_within_budget(path, THUMBNAIL_RENDER_DPI, 4 + 4 + magick::pixel_bytes() + target_bytes_per_pixel(),
                                       lease);
  // poppler renders; the log keeps its fixed "pdfium ..." failure texts.
  if (!opened) return Failure{"pdfium open failed: " + opened.error()};
  auto rendered = render_pdf_page(*opened, 0, THUMBNAIL_RENDER_DPI);
  opened = Failure{};  // closes the document and frees the PDF lock
  if (!rendered) return Failure{"pdfium render failed: " + rendered.error()};
  const RenderedPdfPage& page = *rendered;
  return encode_rgba(page.pixels.data(), std::uint32_t(page.width), std::uint32_t(page.height), max_size);
}

Raster to_rgba(const Raster& in) {
  Raster out{in.width, in.height, 4, std::vector<std::uint8_t>(std::size_t(in.width) * in.height * 4)};
  const std::size_t count = std::size_t(in.width) * in.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = in.pixels.data() + i * in.channels;
    std::uint8_t* q = out.pixels.data() + i * 4;
    switch (in.channels) {
      case 1: q[0] = q[1] = q[2] = p[0], q[3] = 255; break;
      case 2: q[0] = q[1] = q[2] = p[0], q[3] = p[1]; break;
      case 3: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255; break;
      default: q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = p[3]; break;
    }
  }
  return out;
}

Result<ImageBytes> icns_thumbnail(const std::string& path, std::uint32_t max_size) {
  FileSnapshot snap = read_file_snapshot(path);
  if (snap.error_number != 0) return Failure{"ICNS open failed: " + snap.error_text()};
  if (!snap.ok()) return Failure{"ICNS read failed: " + snap.error_text()};
  auto largest = read_largest_icns_icon(snap.bytes, true,
                                        {"ICNS read failed: ", "ICNS has no icons", "ICNS decode failed: "});
  if (!largest) return std::move(largest).failure();
  Raster rgba = to_rgba(largest->raster);
  return encode_rgba(rgba.pixels.data(), rgba.width, rgba.height, max_size);
}

// Oriented, then scaled to exactly the given size.
Result<ImageBytes> orient_scale_encode(MagickWand* wand, std::uint32_t width, std::uint32_t height) {
  magick::auto_orient(wand);
  if (auto s = magick::resize(wand, width, height); !s) return Failure{"resize failed: " + s.error()};
  auto out = magick::write_blob(wand, "JPEG");
  if (!out) return Failure{"write blob failed: " + out.error()};
  return out;
}

// Oriented first, then measured and scaled.
Result<ImageBytes> scale_and_encode(MagickWand* wand, std::uint32_t max_size) {
  magick::auto_orient(wand);
  auto width = static_cast<std::uint32_t>(magick::image_width(wand));
  auto height = static_cast<std::uint32_t>(magick::image_height(wand));
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  return orient_scale_encode(wand, tw, th);
}

// The first bytes of a regular file (fewer when it is shorter); the
// operating system's text when the path is not a regular file that can be
// opened for reading.
Result<ImageBytes> read_head_of_regular_file(const std::string& path, std::size_t length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Failure{os_error_text(errno)};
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
  if (err) return Failure{os_error_text(err)};
  head.resize(std::size_t(got));
  return head;
}

bool looks_like_jpeg(const ImageBytes& bytes) {
  return bytes.size() > 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

// A JPEG decoded at the smallest DCT scale that still covers the target,
// which comes from the real size in the header. `orientation` overrides the
// file's own tag when given (a RAW preview follows the RAW's orientation).
// The real size, when given, is the displayed size of the image this JPEG
// stands for.
Result<ImageBytes> jpeg_thumbnail(const ImageBytes& bytes, std::uint32_t max_size, int orientation = 0,
                                  std::uint32_t real_width = 0, std::uint32_t real_height = 0) {
  auto header = magick::read_first_frame(bytes, "JPEG", true);
  if (!header) return Failure{"read failed: " + header.error()};
  const auto stored_w = static_cast<std::uint32_t>(magick::image_width(header->get()));
  if (orientation) magick::set_orientation(header->get(), orientation);
  std::size_t shown_w = 0, shown_h = 0;
  magick::oriented_size(header->get(), shown_w, shown_h);
  const bool turned = shown_w != stored_w;
  if (real_width == 0 || real_height == 0) real_width = std::uint32_t(shown_w), real_height = std::uint32_t(shown_h);
  auto [tw, th] = thumbnail_target_size(real_width, real_height, max_size);
  // The hint is in the file's stored orientation.
  auto read = turned ? magick::read_jpeg_at_least(bytes, th, tw) : magick::read_jpeg_at_least(bytes, tw, th);
  if (!read) return Failure{"read failed: " + read.error()};
  if (orientation) magick::set_orientation(read->get(), orientation);
  return orient_scale_encode(read->get(), tw, th);
}

// Pixels shrunk by a whole factor towards the target, then scaled exactly.
Result<ImageBytes> raster_thumbnail(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t channels, std::uint32_t target_w,
                                    std::uint32_t target_h, const ImageBytes& icc_profile = {}) {
  Raster small = box_shrink(pixels, stride, width, height, channels,
                            shrink_factor(width, height, target_w, target_h));
  auto made = magick::wand_from_pixels(small.width, small.height, channels == 1 ? "I" : "RGB", small.pixels.data(),
                                       "black", PIXEL_STEP_TEXT);
  if (!made) return std::move(made).failure();
  if (!icc_profile.empty()) (void)magick::set_icc_profile(made->get(), icc_profile);
  return orient_scale_encode(made->get(), target_w, target_h);
}

// The embedded preview when it covers the target, else a half-size
// development; a RAW file is never developed at full size here.
Result<ImageBytes> raw_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto read = read_raw_thumbnail_source(path);
  if (!read) return Failure{"RAW read failed: " + read.error()};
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
    auto out = [&]() -> Result<ImageBytes> {
      Raster small = box_shrink(source.preview_bytes.data(), std::size_t(source.preview_width) * 3,
                                source.preview_width, source.preview_height, 3,
                                shrink_factor(source.preview_width, source.preview_height, turned ? th : tw,
                                              turned ? tw : th));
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
  if (!developed) return Failure{"RAW read failed: " + developed.error()};
  const Raster& r = *developed;
  return raster_thumbnail(r.pixels.data(), std::size_t(r.width) * r.channels, r.width, r.height, r.channels, tw, th);
}

// The file's own thumbnail image when it covers the target, else the
// primary image.
Result<ImageBytes> heic_thumbnail(const ImageBytes& bytes, std::uint32_t max_size) {
  HeifReader reader;
  if (auto opened = reader.open(bytes); !opened) return Failure{"HEIC read failed: " + opened.error()};
  auto [tw, th] = thumbnail_target_size(reader.width(), reader.height(), max_size);
  auto decoded = reader.decode_covering(std::max(tw, th));
  if (!decoded) return Failure{"HEIC decode failed: " + decoded.error()};
  const HeifPicture& p = *decoded;
  return raster_thumbnail(p.pixels, p.stride, p.width, p.height, 3, tw, th, p.icc_profile);
}

// Shrink-on-load for JPEG, camera RAW and HEIC; the rest are read whole by
// the coder their content or extension names, first frame only. Errors carry
// the reason.
Result<ImageBytes> general_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size) {
  std::optional<Result<ImageBytes>> raw_failure;
  if (is_raw_extension(ext)) {
    auto head = read_head_of_regular_file(path, 32);
    if (!head) return std::move(head).failure();
    // LibRaw reads the header and the preview alone, not the whole file. A
    // JPEG or PNG under a RAW name, or a TIFF whose header LibRaw does not
    // take, is read below as what it is.
    if (!picture_coder_in_raw(*head)) {
      auto raw = raw_thumbnail(path, max_size);
      const char* sniffed = sniff_raster_coder(*head);
      if (raw || !sniffed || std::string_view(sniffed) != "TIFF") return raw;
      raw_failure = std::move(raw);
    }
  }
  // The content names the coder among the raster formats, so a PNG named
  // .jpg is read as PNG.
  BudgetedFile file = read_file_within_budget(path, [&](const ImageBytes& bytes) -> std::uint64_t {
    const char* coder = magick_coder_for(bytes, ext);
    if (!coder) return 0;
    const std::string_view kind(coder);
    if (kind == "HEIC") {
      HeifReader header;
      if (!header.open(bytes)) return 0;
      return scaled_work_bytes(header.width(), header.height(), 8, max_size);
    }
    auto [width, height] = magick::declared_size(bytes, coder);
    if (!magick_work_bytes(width, height, 1)) return 0;
    if (kind == "JPEG" && looks_like_jpeg(bytes)) {
      auto [tw, th] = thumbnail_target_size(std::uint32_t(width), std::uint32_t(height), max_size);
      return jpeg_decoded_pixels(width, height, max_size) * magick::pixel_bytes() +
             pixel_work_bytes(tw, th, target_bytes_per_pixel());
    }
    return scaled_work_bytes(width, height, magick::pixel_bytes(), max_size);
  });
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return Failure{snap.error_text()};
  if (raw_failure && raw_image_size(snap.bytes)) return std::move(*raw_failure);
  const char* coder = magick_coder_for(snap.bytes, ext);
  if (!coder) return Failure{"no reader for this file"};
  const std::string_view kind(coder);
  if (kind == "HEIC") return heic_thumbnail(snap.bytes, max_size);
  if (kind == "JPEG" && looks_like_jpeg(snap.bytes)) return jpeg_thumbnail(snap.bytes, max_size);
  if (kind == "PSD")
    if (auto fits = check_psd_length(snap.bytes); !fits) return Failure{"read failed: " + fits.error()};
  auto read = magick::read_first_frame(snap.bytes, coder);
  if (!read && kind == "PNG") {
    // ImageMagick refuses what the stage shows: bad checksums, damage after
    // the first rows.
    auto lenient = decode_png_lenient(snap.bytes.data(), snap.bytes.size(), std::uint32_t(magick::MAX_IMAGE_SIDE),
                                      magick::MAX_IMAGE_PIXELS);
    snap.bytes = {};
    if (!lenient) return Failure{"read failed: " + read.error() + "; " + lenient.error()};
    const Raster& r = *lenient;
    auto made = magick::wand_from_pixels(r.width, r.height, "RGBA", r.pixels.data(), "none", PIXEL_STEP_TEXT);
    if (!made) return std::move(made).failure();
    return scale_and_encode(made->get(), max_size);
  }
  snap.bytes = {};
  if (!read) return Failure{"read failed: " + read.error()};
  return scale_and_encode(read->get(), max_size);
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::uint32_t max_size) {
  const std::uint32_t longer = width > height ? width : height;
  if (max_size == 0 || longer <= max_size) return {width, height};
  const float s = float(max_size) / float(longer);
  auto side = [s](std::uint32_t v) {
    float scaled = std::round(float(v) * s);
    return saturate_u32(scaled < 1.0f ? 1.0f : scaled);
  };
  return {side(width), side(height)};
}

Result<ThumbnailImage> create_thumbnail(const std::string& path, std::uint32_t max_size) {
  auto ext = path_extension(path);
  if (!ext) return Failure{"无法识别文件扩展名"};
  if (*ext == "svg") {
    FileSnapshot snap = read_file_snapshot(path, MAX_SVG_BYTES);
    if (!snap.ok()) return Failure{snap.error_text()};
    return ThumbnailImage{std::move(snap.bytes), "image/svg+xml"};
  }
  magick::ensure_magick();
  if (*ext == "ai" || *ext == "icns") {
    const bool ai = *ext == "ai";
    auto out = ai ? illustrator_thumbnail(path, max_size) : icns_thumbnail(path, max_size);
    if (!out) {
      report_failure(ai ? "AI" : "ICNS", path, out.error());
      return Failure{THUMBNAIL_FAILED_TEXT};
    }
    return jpeg(std::move(out));
  }
  auto out = general_thumbnail(path, *ext, max_size);
  if (!out) {
    std::string kind = *ext;
    for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
    report_failure(kind.c_str(), path, out.error());
    return Failure{THUMBNAIL_FAILED_TEXT};
  }
  return jpeg(std::move(out));
}

}  // namespace pelura
