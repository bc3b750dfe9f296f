#pragma once
// The handlers of each format family and the signatures of the formats,
// each defined in the family's own file and listed in format_table.cpp.
#include "imaging/formats/format_table.h"

namespace pelura::formats {

// raster.cpp: the files the web view draws itself (JPEG, PNG, GIF, WebP,
// BMP, ICO), read by ImageMagick when it cannot.
extern const FormatHandlers raster;
bool is_jpeg(const ImageBytes& head);
bool is_png(const ImageBytes& head);
bool is_gif(const ImageBytes& head);
bool is_webp(const ImageBytes& head);
bool is_bmp(const ImageBytes& head);
bool is_ico(const ImageBytes& head);

// tiff.cpp: TIFF, shown as a PNG of its first page.
extern const FormatHandlers tiff;
bool is_tiff(const ImageBytes& head);

// psd.cpp: Photoshop documents, shown as a JPEG of the merged image.
extern const FormatHandlers psd;
bool is_psd(const ImageBytes& head);

// heif.cpp: HEIC through libheif.
extern const FormatHandlers heif;
bool is_heic(const ImageBytes& head);

// svg.cpp: SVG documents, handed to the page as they are.
extern const FormatHandlers svg;

// icns.cpp: Apple icon files, their largest icon.
extern const FormatHandlers icns;

// illustrator.cpp: Illustrator files, their first page rendered by poppler.
extern const FormatHandlers illustrator;

// raw.cpp: camera RAW through LibRaw and exiv2.
extern const FormatHandlers raw;

}  // namespace pelura::formats
