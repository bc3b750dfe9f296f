#pragma once
// Which ImageMagick coder reads a file: its first bytes decide among the
// viewer's own raster formats, so a PNG named .jpg is read as PNG; the
// extension decides only when the bytes match none of them. Script, text
// and vector coders are never chosen, whatever the content says.
#include <string_view>

#include "imaging/image_bytes.h"

namespace pelura {

// "JPEG", "PNG", "GIF", "WEBP", "BMP", "TIFF", "ICO", "PSD" or "HEIC" from
// the signature; null when the bytes carry none of them.
const char* sniff_raster_coder(const ImageBytes& bytes);

// The sniffed coder, else the coder of the lower-case extension; null when
// neither names one ImageMagick reads for the viewer.
const char* magick_coder_for(const ImageBytes& bytes, std::string_view lower_ext);

// For a file named as camera RAW: "JPEG" or "PNG" when its bytes are one of
// those (no RAW format is), else null. TIFF content is left to the RAW
// reader first, as most RAW formats are TIFF containers.
const char* picture_coder_in_raw(const ImageBytes& bytes);

// A 52-byte BMP info header (red, green and blue masks) becomes the 56-byte
// form with an empty alpha mask, moving the pixels 4 bytes on: ImageMagick
// reads an alpha mask after the 52 bytes whatever the header's size says.
// Other files are left alone.
void widen_bmp_52_byte_header(ImageBytes& bytes);

}  // namespace pelura
