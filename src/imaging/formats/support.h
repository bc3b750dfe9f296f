#pragma once
// Steps the format families share: ImageMagick conversions for display,
// scaling and encoding of thumbnails, the metadata tail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/file_metadata.h"
#include "imaging/formats/format_table.h"
#include "imaging/image_bytes.h"
#include "imaging/image_size.h"
#include "imaging/magick_wand.h"
#include "imaging/thumbnail.h"
#include "core/host_texts.h"

namespace pelura::formats {

// --- display ---

// Orientation, sRGB, quality, then the blob in the given format.
Result<ImageBytes> orient_and_encode(MagickWand* wand, const char* fmt, const char* out_format, bool quality);

// Bytes per pixel ImageMagick works with beside the file's own bytes: the
// image, one copy (orientation or colour space) and the encoded result.
std::uint64_t magick_display_bytes_per_pixel();

// The bytes read by the coder their content names, else by `coder`.
// `partial` keeps what a coder decoded before it met damage.
Result<ImageBytes> convert_bytes_with_magick(ImageBytes bytes, const char* fmt, const char* coder,
                                             const char* out_format, bool quality, bool partial = false);

// The pixels ImageMagick will hold for the bytes, with their copy and result.
std::uint64_t magick_display_work(const ImageBytes& bytes, const char* coder);

// The file read within the pixel budget, then convert_bytes_with_magick.
Result<ImageBytes> convert_with_magick(const std::string& path, const char* fmt, const char* coder,
                                       const char* out_format, bool quality, bool partial = false);

// As convert_with_magick, for the screen `box`: resized to the picture
// fitted into the box when that is at most half of it, else the whole
// conversion.
Result<ScreenBytes> magick_screen_copy(const std::string& path, const char* fmt, const char* coder,
                                       const char* out_format, bool quality, ScreenBox box);

// The file's own bytes, read under `limit`.
Result<ImageBytes> file_bytes(const std::string& path, std::uint64_t limit);

// A 52-byte BMP info header (red, green and blue masks) becomes the 56-byte
// form with an empty alpha mask, moving the pixels 4 bytes on: ImageMagick
// reads an alpha mask after the 52 bytes whatever the header's size says.
// Other files are left alone.
void widen_bmp_52_byte_header(ImageBytes& bytes);

// --- size ---

// The whole file for measuring; none when it cannot be read or is empty.
std::optional<ImageBytes> bytes_to_measure(const std::string& path, std::uint64_t limit);

// The oriented size of the first frame as ImageMagick pings it.
std::optional<ImageSize> magick_header_size(const ImageBytes& bytes, const std::string& ext);

// The size of a file ImageMagick reads, as it pings the first frame.
std::optional<ImageSize> magick_header(const std::string& path, const std::string& ext);

// --- thumbnails ---

// The thumbnail of a file ImageMagick reads (magick_thumbnail), its
// failure reported under the extension.
Result<ThumbnailImage> magick_family_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size);

// What the launch's display prefetch made of `path` (its screen copy, or its
// whole conversion), shrunk once when it holds the thumbnail's size; it spares
// decoding a large picture a second time beside the display's decode. Else
// magick_family_thumbnail.
Result<ThumbnailImage> launch_copy_or_magick_thumbnail(const std::string& path, const std::string& ext,
                                                       std::uint32_t max_size);

// The failures of wand_from_pixels, worded by their step.
inline constexpr magick::PixelStepPrefixes PIXEL_STEP_TEXT = {
    "set pixel color failed: ", "create blank image failed: ", "import pixels failed: "};

// A JPEG thumbnail; a failure is written to standard output under `kind`
// and answered as kThumbnailFailed.
Result<ThumbnailImage> reported_thumbnail(std::string_view kind, const std::string& path, Result<ImageBytes> out);

// The extension in upper case, as failures name the kind.
std::string upper_kind(const std::string& ext);

// Bytes per pixel the scaled result takes: its image and its JPEG.
std::uint64_t target_bytes_per_pixel();

// The work of a thumbnail from a source of width x height decoded at
// `per_source_pixel` bytes each, scaled to the target.
std::uint64_t scaled_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_source_pixel,
                                std::uint32_t max_size);

// Pixels a JPEG of width x height decodes to at the smallest DCT scale that
// still covers the target, in either orientation.
std::uint64_t jpeg_decoded_pixels(std::uint64_t width, std::uint64_t height, std::uint32_t max_size);

// RGBA pixels to a scaled JPEG: scaled first, oriented last.
Result<ImageBytes> encode_rgba(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                               std::uint32_t max_size);

// Oriented, then scaled to exactly the given size.
Result<ImageBytes> orient_scale_encode(MagickWand* wand, std::uint32_t width, std::uint32_t height);

// A JPEG decoded at the smallest DCT scale that still covers the target,
// which comes from the real size in the header. `orientation` overrides the
// file's own tag when given (a RAW preview follows the RAW's orientation).
// The real size, when given, is the displayed size of the image this JPEG
// stands for.
Result<ImageBytes> jpeg_thumbnail(const ImageBytes& bytes, std::uint32_t max_size, int orientation = 0,
                                  std::uint32_t real_width = 0, std::uint32_t real_height = 0);

// Pixels shrunk by a whole factor towards the target, then scaled exactly.
Result<ImageBytes> raster_thumbnail(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t channels, std::uint32_t target_w,
                                    std::uint32_t target_h, const ImageBytes& icc_profile = {});

// heif.cpp: the file's own thumbnail image when it covers the target, else
// what the launch's display prefetch made of `path`, else the primary image.
Result<ImageBytes> heic_thumbnail(const std::string& path, const ImageBytes& bytes, std::uint32_t max_size);

// The file read whole by the coder its content or extension names, first
// frame only; shrink-on-load for JPEG and HEIC content. `raw_failure`, a
// RAW reader's failure on this file, is answered instead when the bytes are
// a RAW file after all.
Result<ImageBytes> magick_thumbnail(const std::string& path, const std::string& ext, std::uint32_t max_size,
                                    std::optional<Result<ImageBytes>> raw_failure = std::nullopt);

// --- metadata ---

// The texts of a successful reading cleaned.
Result<FileMetadata> cleaned(Result<FileMetadata> out);

// ImageMagick's reading of bytes already read.
Result<FileMetadata> magick_metadata_of(const ImageBytes& bytes, const std::string& ext);

// The file read, then ImageMagick's reading.
Result<FileMetadata> magick_metadata(const std::string& path, const std::string& ext);

}  // namespace pelura::formats
