#pragma once
// The one place that talks to MagickWand. It is written against ImageMagick
// 6's API (<wand/MagickWand.h>); its headers, read set-up and exception texts
// stay in here.
//
// Reading never goes through a file name: the caller hands over the file's
// bytes and names the coder, so neither the content nor characters such as
// "[", "]" or ":" in the path can route the read to another coder or frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "imaging/image_bytes.h"

// Opaque to callers; defined by the MagickWand headers in magick_wand.cpp.
typedef struct _MagickWand MagickWand;
typedef struct _PixelWand PixelWand;

namespace pelura::magick {

// Limits that keep a file claiming huge dimensions from exhausting memory.
// They hold on their own; a system policy file can only lower them.
inline constexpr std::uint64_t MAX_IMAGE_SIDE = 65535;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 1ull << 27;  // 134,217,728: 1 GiB of 16-bit RGBA
inline constexpr std::uint64_t MAX_MEMORY_BYTES = 2ull << 30;  // all pixel caches of the process
inline constexpr std::uint64_t MAX_MAP_BYTES = 2ull << 30;
inline constexpr std::uint64_t MAX_DISK_BYTES = 4ull << 30;
inline constexpr std::uint64_t MAX_LIST_LENGTH = 4096;

// Bytes ImageMagick holds per pixel of an image: four channels of its quantum.
std::uint64_t pixel_bytes();
// What ImageMagick's memory and map limits (as lowered by any system policy)
// let its pixel caches hold in memory at once.
std::uint64_t pixel_cache_room();

// Sets ImageMagick up once per process: genesis, the security policy (an
// allow-list of the viewer's raster coders), the resource limits. Safe to
// call from any thread.
void ensure_magick();

struct WandDeleter {
  void operator()(MagickWand* wand) const;
};
struct PixelWandDeleter {
  void operator()(PixelWand* wand) const;
};
using Wand = std::unique_ptr<MagickWand, WandDeleter>;
using Pixel = std::unique_ptr<PixelWand, PixelWandDeleter>;

Wand new_wand();
Pixel new_pixel_wand();

// The wand's exception description ("reason (description)").
std::string exception_text(MagickWand* wand);
std::string pixel_exception_text(PixelWand* wand);

// Fails with the refusal text when the header declares more than
// MAX_IMAGE_PIXELS or a side above MAX_IMAGE_SIDE; succeeds otherwise (also
// when it cannot be read).
Status check_pixel_budget(const ImageBytes& bytes, const char* coder);

// Width and height the header declares for the first frame; 0 x 0 when it
// cannot be read.
std::pair<std::uint64_t, std::uint64_t> declared_size(const ImageBytes& bytes, const char* coder);

// Reads only the first frame of the bytes with the named coder ("PSD",
// "HEIC", "TIFF", ...). With ping, reads the header alone; without, an image
// beyond the pixel budget is refused before its pixels are read. An empty
// (0 x 0) result is a failure. A wand or the exception text of the failed read.
Result<Wand> read_first_frame(const ImageBytes& bytes, const char* coder, bool ping = false);

// As read_first_frame, but a picture the coder hands back together with an
// error (a damaged or cut-off file) is kept: what could be decoded is shown.
Result<Wand> read_first_frame_partial(const ImageBytes& bytes, const char* coder);

// Reads a JPEG at the smallest DCT scale (1/1 .. 1/8) that still leaves at
// least width x height, in the file's stored orientation.
Result<Wand> read_jpeg_at_least(const ImageBytes& bytes, std::size_t width, std::size_t height);

// Turns the pixels upright by the orientation tag; a failure is ignored.
void auto_orient(MagickWand* wand);
// A gamma no encoder can store (some BMP headers leave one behind) becomes
// the sRGB default.
void reset_unusable_gamma(MagickWand* wand);
// Each fails with the error text when the call reports failure.
Status transform_to_srgb(MagickWand* wand);
Status set_compression_quality(MagickWand* wand, std::size_t quality);
Status set_pixel_color(PixelWand* pixel, const char* color);
Status new_image(MagickWand* wand, std::size_t width, std::size_t height, PixelWand* background);
// rgb holds width * height * channels bytes; map is "RGB" or "RGBA".
Status import_pixels(MagickWand* wand, std::size_t width, std::size_t height, const char* map,
                     const std::uint8_t* pixels);

// A new wand holding one image of 8-bit pixels (width * height * channels
// bytes, rows without padding; map is "I", "RGB" or "RGBA") over a blank
// image of the background colour ("none", "black"). A failure's text is the
// failing step's prefix (setting the colour, making the blank image,
// importing the pixels) and ImageMagick's text.
using PixelStepPrefixes = std::array<std::string_view, 3>;
Result<Wand> wand_from_pixels(std::size_t width, std::size_t height, const char* map, const std::uint8_t* pixels,
                              const char* background, const PixelStepPrefixes& prefixes);

// Sets the orientation the next auto_orient applies (EXIF values 1..8).
void set_orientation(MagickWand* wand, int exif_orientation);
// Attaches an ICC profile to the current image.
Status set_icc_profile(MagickWand* wand, const ImageBytes& profile);

// Width and height once the orientation is applied. A pinged image has no
// pixels to turn, so its size is swapped from the orientation tag instead.
void oriented_size(MagickWand* wand, std::size_t& width, std::size_t& height);

// The property's text; none when absent or empty.
std::optional<std::string> image_property(MagickWand* wand, const char* key);

// The image's colour space as its index in COLORSPACE_NAMES, or -1 for one
// that table lacks.
int image_colorspace_index(MagickWand* wand);

// Scales the current image with the triangle (bilinear) filter.
Status resize(MagickWand* wand, std::size_t width, std::size_t height);

// Shrinks the current image to the size given, each pixel the mean of the
// area it covers: a third of resize's time for a large picture.
Status shrink_by_area(MagickWand* wand, std::size_t width, std::size_t height);

std::size_t image_width(MagickWand* wand);
std::size_t image_height(MagickWand* wand);

// Resets the iterator to the first image, sets the format and copies the
// blob out. A null or empty blob is a failure with the wand's text.
Result<ImageBytes> write_blob(MagickWand* wand, const char* format);

}  // namespace pelura::magick
