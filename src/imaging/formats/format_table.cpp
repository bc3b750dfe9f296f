/*
 * Keeps the constant table of formats and answers lookups in it by extension, by leading bytes, or
 * by both. Each search runs from the top and the first match wins, so row order matters for
 * signatures. Returned rows live in static storage and stay valid.
 */
#include "imaging/formats/format_table.h"

#include <array>

#include "imaging/formats/families.h"

namespace pelura {
namespace {

using namespace formats;
using Exts = std::string_view[];

constexpr Exts JPEG_EXTS = {"jpg", "jpeg"}, PNG_EXTS = {"png"}, GIF_EXTS = {"gif"}, WEBP_EXTS = {"webp"},
               TIFF_EXTS = {"tif", "tiff"}, PSD_EXTS = {"psd"}, HEIC_EXTS = {"heic"}, BMP_EXTS = {"bmp"},
               ICO_EXTS = {"ico"}, SVG_EXTS = {"svg"}, ICNS_EXTS = {"icns"}, AI_EXTS = {"ai"};
constexpr Exts RAW_EXTS = {"3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "kdc", "mef", "mos", "mrw",
                           "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

// Signatures are tried from the top: HEIC's comes before the weaker BMP and
// ICO ones.
const ImageFormat FORMATS[] = {
    {"jpeg", JPEG_EXTS, "JPEG", is_jpeg, &raster}, {"png", PNG_EXTS, "PNG", is_png, &raster},
    {"gif", GIF_EXTS, "GIF", is_gif, &raster},     {"webp", WEBP_EXTS, "WEBP", is_webp, &raster},
    {"tiff", TIFF_EXTS, "TIFF", is_tiff, &tiff},   {"psd", PSD_EXTS, "PSD", is_psd, &psd},
    {"heic", HEIC_EXTS, "HEIC", is_heic, &heif},   {"bmp", BMP_EXTS, "BMP", is_bmp, &raster},
    {"ico", ICO_EXTS, "ICO", is_ico, &raster},     {"svg", SVG_EXTS, nullptr, nullptr, &svg},
    {"icns", ICNS_EXTS, nullptr, nullptr, &icns},  {"ai", AI_EXTS, nullptr, nullptr, &illustrator},
    {"raw", RAW_EXTS, nullptr, nullptr, &raw},
};

}  // namespace

std::span<const ImageFormat> image_formats() { return FORMATS; }

// The comparison is exact, so "PNG" finds nothing; callers must pass lower case without the dot.
const ImageFormat* format_for_extension(std::string_view ext) {
  for (const ImageFormat& format : FORMATS)
    for (std::string_view own : format.extensions)
      if (own == ext) return &format;
  return nullptr;
}

// Rows without a signature are skipped, as their is_a is null.
const char* sniff_raster_coder(const ImageBytes& bytes) {
  for (const ImageFormat& format : FORMATS)
    if (format.is_a && format.is_a(bytes)) return format.coder;
  return nullptr;
}

// An unknown extension and a known row without a coder, such as "svg", both give null.
const char* magick_coder_for_extension(std::string_view ext) {
  const ImageFormat* format = format_for_extension(ext);
  return format ? format->coder : nullptr;
}

// Content wins over the name: PNG bytes named "tif" give "PNG", while unrecognised bytes named
// "tif" give "TIFF".
const char* magick_coder_for(const ImageBytes& bytes, std::string_view ext) {
  if (const char* sniffed = sniff_raster_coder(bytes)) return sniffed;
  return magick_coder_for_extension(ext);
}

}  // namespace pelura
