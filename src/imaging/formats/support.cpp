/*
 * Turns file bytes into display images, screen copies, sizes, thumbnails and metadata for the
 * format handlers, mostly through ImageMagick. The content's signature outranks the coder a caller
 * suggests, so a misnamed picture is still read as what it is. Decoding from a path first
 * estimates the work in bytes inside read_file_within_budget, and the estimate must follow the
 * same choice of coder as the decode after it. Display paths end in orient_and_encode. Thumbnail
 * paths end in a JPEG blob, and their callers wrap it with reported_thumbnail, which logs a
 * failure and answers with one fixed text.
 */
#include "imaging/formats/support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <variant>

#include "imaging/display_prefetch.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/format_table.h"
#include "imaging/heif_decode.h"
#include "imaging/pixel_budget.h"
#include "imaging/png_codec.h"
#include "imaging/psd_check.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"
#include "core/host_texts.h"

namespace pelura::formats {
namespace {

// A PNG made for display only crosses to the page, so it is written fast:
// zlib level 1 with adaptive filtering (ImageMagick reads PNG quality as
// level * 10 + filter).
constexpr std::size_t kDisplayPngQuality = 15;

// One line per failure; written whole so concurrent failures do not interleave.
void report_failure(std::string_view kind, const std::string& path, const std::string& reason) {
  std::string line = std::string(kind) + " thumbnail failed for " + path + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Oriented first, then measured and scaled.
Result<ImageBytes> scale_and_encode(MagickWand* wand, std::uint32_t max_size) {
  // The target must come from the upright sides. A photo stored as 4000x3000 with a quarter turn
  // measures 3000x4000 here; measured earlier, it would get a landscape target and be squeezed.
  magick::auto_orient(wand);
  auto width = static_cast<std::uint32_t>(magick::image_width(wand));
  auto height = static_cast<std::uint32_t>(magick::image_height(wand));
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  return orient_scale_encode(wand, tw, th);
}

// Guards the scaled JPEG path of magick_thumbnail: the coder name "JPEG" is not enough there, the
// bytes must also begin with the marker.
bool looks_like_jpeg(const ImageBytes& bytes) {
  return bytes.size() > 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

}  // namespace

// --- display ---

Result<ImageBytes> orient_and_encode(MagickWand* wand, const char* fmt, const char* out_format, bool quality) {
  // The steps run on the wand in place, so the caller's image is changed too. Any failing step
  // ends the work with its own prefix.
  magick::auto_orient(wand);
  if (auto s = magick::transform_to_srgb(wand); !s) return prefixed(kColorSpaceFailedPrefix, s.failure());
  if (quality)
    if (auto s = magick::set_compression_quality(wand, 100); !s) return prefixed(kSetQualityFailedPrefix, s.failure());
  // Comes after the general quality setting on purpose: for PNG the number means compression level
  // and filter, so the fast display value has to replace a 100 set above.
  if (std::string_view(out_format) == "PNG") {
    if (auto s = magick::set_compression_quality(wand, kDisplayPngQuality); !s)
      return prefixed(kSetQualityFailedPrefix, s.failure());
    magick::reset_unusable_gamma(wand);
  }
  auto out = magick::write_blob(wand, out_format);
  if (!out) return prefixed(encode_failed_prefix(fmt), out.failure());
  return out;
}

// Room for two ImageMagick images and four further bytes for each pixel; magick_display_work
// applies it to the declared size.
std::uint64_t magick_display_bytes_per_pixel() { return 2 * magick::pixel_bytes() + 4; }

namespace {

// The first frame, read by the coder the content names, else by `coder`.
Result<magick::Wand> read_for_display(ImageBytes bytes, const char* fmt, const char* coder, bool partial) {
  // The content picks among the raster coders; the extension's is the fall-back.
  if (const char* sniffed = sniff_raster_coder(bytes)) coder = sniffed;
  // Checked after sniffing, so it depends on the coder that will really read the bytes, and before
  // ImageMagick sees them.
  if (std::string_view(coder) == "PSD")
    if (auto fits = check_psd_length(bytes); !fits) return prefixed(read_failed_prefix(fmt), fits.failure());
  // The bytes are this function's own, so the header can be widened in place. It happens only for
  // partial reads; a strict read gets the file as stored.
  if (partial && std::string_view(coder) == "BMP") widen_bmp_52_byte_header(bytes);
  auto read = partial ? magick::read_first_frame_partial(bytes, coder) : magick::read_first_frame(bytes, coder);
  if (!read) return prefixed(read_failed_prefix(fmt), read.failure());
  return read;
}

BudgetedFile read_for_magick_display(const std::string& path, const char* coder) {
  return read_file_within_budget(path, [coder](const ImageBytes& bytes) { return magick_display_work(bytes, coder); });
}

}  // namespace

// Takes the bytes by value so that callers can move a snapshot in. `fmt` appears in failure texts
// alone, while `coder` is the fall-back for content the sniffer does not name.
Result<ImageBytes> convert_bytes_with_magick(ImageBytes bytes, const char* fmt, const char* coder,
                                             const char* out_format, bool quality, bool partial) {
  auto read = read_for_display(std::move(bytes), fmt, coder, partial);
  if (!read) return std::move(read).failure();
  return orient_and_encode(read->get(), fmt, out_format, quality);
}

// Repeats the coder choice of read_for_display. If the two differed, the budget would be worked
// out for a size read by another coder than the one decoding.
std::uint64_t magick_display_work(const ImageBytes& bytes, const char* coder) {
  const char* sniffed = sniff_raster_coder(bytes);
  auto [width, height] = magick::declared_size(bytes, sniffed ? sniffed : coder);
  return magick_work_bytes(width, height, magick_display_bytes_per_pixel());
}

Result<ImageBytes> convert_with_magick(const std::string& path, const char* fmt, const char* coder,
                                       const char* out_format, bool quality, bool partial) {
  BudgetedFile file = read_for_magick_display(path, coder);
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return prefixed(read_failed_prefix(fmt), snap.failure());
  return convert_bytes_with_magick(std::move(snap.bytes), fmt, coder, out_format, quality, partial);
}

// Makes a display image fitted to the box, reducing it only when that saves at least a whole
// factor of two. Otherwise the picture goes out at its own size, and the answer carries the bytes
// without a scale or size.
Result<ScreenBytes> magick_screen_copy(const std::string& path, const char* fmt, const char* coder,
                                       const char* out_format, bool quality, ScreenBox box) {
  BudgetedFile file = read_for_magick_display(path, coder);
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return prefixed(read_failed_prefix(fmt), snap.failure());
  auto read = read_for_display(std::move(snap.bytes), fmt, coder, false);
  if (!read) return std::move(read).failure();
  MagickWand* wand = read->get();
  magick::auto_orient(wand);
  // Clamped before narrowing, as a plain cast would wrap a huge side to a small one. Both sides
  // are taken after orienting, so the box is compared with the picture as shown.
  const auto width = std::uint32_t(std::min<std::size_t>(magick::image_width(wand), UINT32_MAX));
  const auto height = std::uint32_t(std::min<std::size_t>(magick::image_height(wand), UINT32_MAX));
  const ImageSize target = screen_fit_size(width, height, box);
  const bool reduce = shrink_factor(width, height, target.width, target.height) >= 2;
  // Resized before the colour conversion, which then works on the copy's pixels alone.
  if (reduce)
    if (auto s = magick::shrink_by_area(wand, target.width, target.height); !s)
      return prefixed(encode_failed_prefix(fmt), s.failure());
  auto out = orient_and_encode(wand, fmt, out_format, quality);
  if (!out) return std::move(out).failure();
  if (!reduce) return ScreenBytes{std::move(out).value()};
  // The scale is copy width over full width, and the size beside it is the full one: a 6000 pixel
  // wide picture sent 1500 wide reports 0.25 and its 6000 pixel width.
  return ScreenBytes{std::move(out).value(), true, double(target.width) / width, {width, height}};
}

// The failure goes back without a prefix, and an empty file is a success with no bytes, unlike in
// bytes_to_measure.
Result<ImageBytes> file_bytes(const std::string& path, std::uint64_t limit) {
  FileSnapshot snap = read_file_snapshot(path, limit);
  if (!snap.ok()) return snap.failure();
  return std::move(snap.bytes);
}

// --- size ---

std::optional<ImageBytes> bytes_to_measure(const std::string& path, std::uint64_t limit) {
  FileSnapshot snap = read_file_snapshot(path, limit);
  // An empty file counts as having no size, so the coders are not asked about zero bytes.
  if (!snap.ok() || snap.bytes.empty()) return std::nullopt;
  return std::move(snap.bytes);
}

// Answers with the size as shown: a 4000x3000 JPEG whose orientation is a quarter turn gives
// 3000x4000. An unknown coder, a failed read or a zero side all mean no size.
std::optional<ImageSize> magick_header_size(const ImageBytes& bytes, const std::string& ext) {
  const char* coder = magick_coder_for(bytes, ext);
  if (!coder) return std::nullopt;
  auto read = magick::read_first_frame(bytes, coder, true);
  if (!read) return std::nullopt;
  std::size_t width = 0, height = 0;
  magick::oriented_size(read->get(), width, height);
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<ImageSize> magick_header(const std::string& path, const std::string& ext) {
  auto bytes = bytes_to_measure(path, MAX_FILE_BYTES);
  if (!bytes) return std::nullopt;
  return magick_header_size(*bytes, ext);
}

// --- thumbnails ---

Result<ThumbnailImage> magick_family_thumbnail(const std::string& path, const std::string& ext,
                                               std::uint32_t max_size) {
  magick::ensure_magick();
  return reported_thumbnail(upper_kind(ext), path, magick_thumbnail(path, ext, max_size));
}

// Tries the prefetched copy first and the file second. A copy that is absent, unrecognised, too
// small, or fails to decode or encode leads to magick_family_thumbnail without a log line, since
// the file may still succeed.
Result<ThumbnailImage> launch_copy_or_magick_thumbnail(const std::string& path, const std::string& ext,
                                                       std::uint32_t max_size) {
  magick::ensure_magick();
  // The copy is upright and in sRGB already, as the display shows it. One
  // shorter than the thumbnail asked for leaves it to the file.
  if (auto made = take_prefetch_for_thumbnail(path))
    if (const char* coder = sniff_raster_coder(**made)) {
      auto [width, height] = magick::declared_size(**made, coder);
      // The longer side decides: a 1200x800 copy serves a request for 512 but not one for 1600,
      // which would have to be scaled up.
      if (std::max(width, height) < max_size) return magick_family_thumbnail(path, ext, max_size);
      // The lease is scoped to this block, so it has ended before the fall-back below budgets its
      // own read of the file.
      PixelLease lease = pixel_budget().acquire(scaled_work_bytes(width, height, magick::pixel_bytes(), max_size));
      if (auto read = magick::read_first_frame(**made, coder))
        if (auto out = scale_and_encode(read->get(), max_size))
          return ThumbnailImage{std::move(out).value(), "image/jpeg"};
    }
  return magick_family_thumbnail(path, ext, max_size);
}

// The detailed reason goes to standard output and the caller gets only the fixed text. Success is
// labelled image/jpeg unconditionally, so `out` must hold JPEG bytes.
Result<ThumbnailImage> reported_thumbnail(std::string_view kind, const std::string& path, Result<ImageBytes> out) {
  if (!out) {
    report_failure(kind, path, out.error());
    return failure_of(kThumbnailFailed);
  }
  return ThumbnailImage{std::move(out).value(), "image/jpeg"};
}

std::string upper_kind(const std::string& ext) {
  std::string kind = ext;
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // be.
  for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
  return kind;
}

std::uint64_t target_bytes_per_pixel() { return magick::pixel_bytes() + 4; }

// Adds the source and the scaled result, as both are counted as held at once. The sides are
// clamped for the target alone, because thumbnail_target_size is given 32-bit values; the source
// part uses them unclamped.
std::uint64_t scaled_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_source_pixel,
                                std::uint32_t max_size) {
  auto [tw, th] = thumbnail_target_size(std::uint32_t(std::min<std::uint64_t>(width, UINT32_MAX)),
                                        std::uint32_t(std::min<std::uint64_t>(height, UINT32_MAX)), max_size);
  return pixel_work_bytes(width, height, per_source_pixel) + pixel_work_bytes(tw, th, target_bytes_per_pixel());
}

// Estimates how many pixels a JPEG decode yields when it may shrink by 8, 4 or 2, taking the
// strongest reduction that still covers the target. For 4000x3000 and a 1000x750 target, 1/8 gives
// 500x375, too small, and 1/4 gives 1000x750, so 750,000 pixels. If none covers it, the full size
// counts.
std::uint64_t jpeg_decoded_pixels(std::uint64_t width, std::uint64_t height, std::uint32_t max_size) {
  auto [tw, th] = thumbnail_target_size(std::uint32_t(width), std::uint32_t(height), max_size);
  // Long is compared with long and short with short, so a picture stored on its side gets the same
  // answer.
  const std::uint64_t long_target = std::max(tw, th), short_target = std::min(tw, th);
  for (std::uint64_t d : {8, 4, 2}) {
    // Rounds up: 4001 pixels at 1/8 make 501.
    const std::uint64_t w = (width + d - 1) / d, h = (height + d - 1) / d;
    if (std::max(w, h) >= long_target && std::min(w, h) >= short_target) return w * h;
  }
  return width * height;
}

// Expects width * height * 4 bytes without row padding. The target is taken from the sides as
// given, so the pixels should be upright already.
Result<ImageBytes> encode_rgba(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                               std::uint32_t max_size) {
  auto made = magick::wand_from_pixels(width, height, "RGBA", pixels, "none", PIXEL_STEP_TEXT);
  if (!made) return std::move(made).failure();
  MagickWand* wand = made->get();
  auto [tw, th] = thumbnail_target_size(width, height, max_size);
  if (auto s = magick::resize(wand, tw, th); !s) return prefixed("resize failed: ", s.failure());
  magick::auto_orient(wand);
  auto out = magick::write_blob(wand, "JPEG");
  if (!out) return prefixed("write blob failed: ", out.failure());
  return out;
}

// The target sides are those of the upright picture, so orienting has to precede the resize; the
// other way round, a turned photo would be squeezed first and then rotated to swapped sides.
Result<ImageBytes> orient_scale_encode(MagickWand* wand, std::uint32_t width, std::uint32_t height) {
  magick::auto_orient(wand);
  if (auto s = magick::resize(wand, width, height); !s) return prefixed("resize failed: ", s.failure());
  auto out = magick::write_blob(wand, "JPEG");
  if (!out) return prefixed("write blob failed: ", out.failure());
  return out;
}

// Reads the header first to learn the size and turn, then decodes at a reduced scale that still
// covers the target. An orientation of 0 keeps the file's own. The real size, when given, sets the
// proportions, so a RAW preview yields a thumbnail shaped like the photo itself; a zero side falls
// back to the JPEG's shown size.
Result<ImageBytes> jpeg_thumbnail(const ImageBytes& bytes, std::uint32_t max_size, int orientation,
                                  std::uint32_t real_width, std::uint32_t real_height) {
  auto header = magick::read_first_frame(bytes, "JPEG", true);
  if (!header) return prefixed("read failed: ", header.failure());
  const auto stored_w = static_cast<std::uint32_t>(magick::image_width(header->get()));
  if (orientation) magick::set_orientation(header->get(), orientation);
  std::size_t shown_w = 0, shown_h = 0;
  magick::oriented_size(header->get(), shown_w, shown_h);
  // A quarter turn shows as a changed width. The decode hint is then swapped: a 192x256 target
  // asks the decoder for at least 256x192.
  const bool turned = shown_w != stored_w;
  if (real_width == 0 || real_height == 0) real_width = std::uint32_t(shown_w), real_height = std::uint32_t(shown_h);
  auto [tw, th] = thumbnail_target_size(real_width, real_height, max_size);
  // The hint is in the file's stored orientation.
  auto read = turned ? magick::read_jpeg_at_least(bytes, th, tw) : magick::read_jpeg_at_least(bytes, tw, th);
  if (!read) return prefixed("read failed: ", read.failure());
  // The second read made a new wand, which does not carry the override set on the header's wand.
  if (orientation) magick::set_orientation(read->get(), orientation);
  return orient_scale_encode(read->get(), tw, th);
}

// Shrinks by a whole factor first, so the wand holds few pixels, then resizes to the exact target.
// `stride` is the source's row length in bytes. One channel is read as grey and any other count as
// RGB, so the shrunk rows must have three channels in that case.
Result<ImageBytes> raster_thumbnail(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t channels, std::uint32_t target_w,
                                    std::uint32_t target_h, const ImageBytes& icc_profile) {
  Raster small = box_shrink(pixels, stride, width, height, channels, shrink_factor(width, height, target_w, target_h));
  auto made = magick::wand_from_pixels(small.width, small.height, channels == 1 ? "I" : "RGB", small.pixels.data(),
                                       "black", PIXEL_STEP_TEXT);
  if (!made) return std::move(made).failure();
  // A profile that cannot be attached is ignored: the thumbnail is still made, without it.
  if (!icc_profile.empty()) (void)magick::set_icc_profile(made->get(), icc_profile);
  return orient_scale_encode(made->get(), target_w, target_h);
}

// Picks a reader by coder: HEIC and JPEG have their own paths, and the rest is decoded whole and
// scaled. `raw_failure` is the result of an earlier RAW attempt, given when the same file is
// retried as an ordinary picture.
Result<ImageBytes> magick_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size,
                                    std::optional<Result<ImageBytes>> raw_failure) {
  // The content names the coder among the raster formats, so a PNG named
  // .jpg is read as PNG.
  BudgetedFile file = read_file_within_budget(path, [&](const ImageBytes& bytes) -> std::uint64_t {
    const char* coder = magick_coder_for(bytes, ext);
    // An estimate of 0 is not an error by itself. The read goes on, and the matching branch below
    // reports what is wrong.
    if (!coder) return 0;
    const std::string_view kind(coder);
    if (kind == "HEIC") {
      HeifReader header;
      if (!header.open(bytes)) return 0;
      return scaled_work_bytes(header.width(), header.height(), 8, max_size);
    }
    auto [width, height] = magick::declared_size(bytes, coder);
    // Used as a test: a size that yields no work bytes stops here, before the sides are narrowed
    // to 32 bits.
    if (!magick_work_bytes(width, height, 1)) return 0;
    if (kind == "JPEG" && looks_like_jpeg(bytes)) {
      auto [tw, th] = thumbnail_target_size(std::uint32_t(width), std::uint32_t(height), max_size);
      // Matches jpeg_thumbnail, which decodes at a reduced scale; counting the full size would
      // claim far more than the decode uses.
      return jpeg_decoded_pixels(width, height, max_size) * magick::pixel_bytes() +
             pixel_work_bytes(tw, th, target_bytes_per_pixel());
    }
    return scaled_work_bytes(width, height, magick::pixel_bytes(), max_size);
  });
  FileSnapshot& snap = file.snap;
  if (!snap.ok()) return snap.failure();
  // When LibRaw can read the header, the file really is RAW, so its own failure is the useful
  // answer, not whatever a TIFF reader makes of the container.
  if (raw_failure && raw_image_size(snap.bytes)) return std::move(*raw_failure);
  const char* coder = magick_coder_for(snap.bytes, ext);
  if (!coder) return Failure{"no reader for this file"};
  const std::string_view kind(coder);
  if (kind == "HEIC") return heic_thumbnail(path, snap.bytes, max_size);
  if (kind == "JPEG" && looks_like_jpeg(snap.bytes)) return jpeg_thumbnail(snap.bytes, max_size);
  if (kind == "PSD")
    if (auto fits = check_psd_length(snap.bytes); !fits) return prefixed("read failed: ", fits.failure());
  auto read = magick::read_first_frame(snap.bytes, coder);
  if (!read && kind == "PNG") {
    // ImageMagick refuses what the stage shows: bad checksums, damage after
    // the first rows.
    auto lenient = decode_png_lenient(snap.bytes.data(), snap.bytes.size(), std::uint32_t(magick::MAX_IMAGE_SIDE),
                                      magick::MAX_IMAGE_PIXELS);
    // The decoded raster no longer needs the file's bytes, so they are dropped before the wand
    // adds another copy of the pixels.
    snap.bytes = {};
    // Joins both reasons, so the log shows why the strict and the lenient decoder each refused.
    if (!lenient) return Failure{"read failed: " + read.error() + "; " + lenient.error()};
    const Raster& r = *lenient;
    auto made = magick::wand_from_pixels(r.width, r.height, "RGBA", r.pixels.data(), "none", PIXEL_STEP_TEXT);
    if (!made) return std::move(made).failure();
    return scale_and_encode(made->get(), max_size);
  }
  // Freed before scaling, which needs the decoded image alone.
  snap.bytes = {};
  if (!read) return prefixed("read failed: ", read.failure());
  return scale_and_encode(read->get(), max_size);
}

// --- metadata ---

Result<FileMetadata> cleaned(Result<FileMetadata> out) {
  // A failure passes through untouched, so callers can wrap a reader's result without testing it
  // first.
  if (out) clean_metadata_texts(*out);
  return out;
}

// Separate from magick_metadata so that a caller already holding the bytes, like the RAW reader's
// last fall-back, need not read the file again.
Result<FileMetadata> magick_metadata_of(const ImageBytes& bytes, const std::string& ext) {
  return cleaned(read_magick_metadata(bytes, ext));
}

Result<FileMetadata> magick_metadata(const std::string& path, const std::string& ext) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return prefixed(MAGICK_METADATA_PREFIX, snap.failure());
  return magick_metadata_of(snap.bytes, ext);
}

}  // namespace pelura::formats
