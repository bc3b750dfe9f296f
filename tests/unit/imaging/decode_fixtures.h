/*
 * Makes input files for the decoding tests and reads results back for comparison. ImageMagick,
 * cairo and tiffset write the ordinary formats, while the encrypted PDF, the icon family and the
 * Exif segment are assembled byte by byte, with lengths and offsets computed. Writers take a full
 * path, and a TempDir deletes whatever was put inside it. Helpers that use ASSERT macros end only
 * themselves on failure, not the calling test.
 */
#pragma once
// Small image files made on the fly for the decoding tests.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wand/MagickWand.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/image_bytes.h"
#include "imaging/magick_wand.h"
#include "imaging/png_codec.h"

namespace pelura::testing {

namespace fs = std::filesystem;

struct Frame {
  std::size_t width, height;
  const char* color = "red";
  OrientationType orientation = UndefinedOrientation;
};

// Writes the frames as one file; ImageMagick picks the format from the prefix.
inline void write_frames(const fs::path& path, const char* format, const std::vector<Frame>& frames) {
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  PixelWand* color = NewPixelWand();
  for (const auto& f : frames) {
    PixelSetColor(color, f.color);
    ASSERT_TRUE(MagickNewImage(wand, f.width, f.height, color));
    if (f.orientation != UndefinedOrientation) MagickSetImageOrientation(wand, f.orientation);
  }
  MagickResetIterator(wand);
  // The prefix outranks the extension, so a PNG can be stored under a name such as a.txt.
  std::string target = std::string(format) + ":" + path.string();
  ASSERT_TRUE(MagickWriteImages(wand, target.c_str(), MagickTrue)) << target;
  DestroyPixelWand(color);
  DestroyMagickWand(wand);
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
inline void write_bytes(const fs::path& path, const ImageBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline ImageBytes read_bytes(const fs::path& path) {
  std::string text = read_text(path);
  return ImageBytes(text.begin(), text.end());
}

// The JPEG file given an APP1 Exif segment whose orientation is 6.
inline void add_exif_orientation(const fs::path& jpeg) {
  std::string bytes = read_text(jpeg);
  // Little-endian TIFF: the header points to offset 8, where a directory with one entry sets tag
  // 0x0112 to 6; four zero bytes say no directory follows. The explicit lengths keep the embedded
  // NULs, which would otherwise end the literals.
  std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                     std::string("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) + std::string(4, '\0');
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, stored high
  // byte first as 00 22.
  std::size_t length = payload.size() + 2;
  std::string app1 = std::string("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
  // Offset 2 is just past the two-byte start-of-image marker, which must stay first.
  bytes.insert(2, app1);
  write_bytes(jpeg, bytes);
}

// Format and size of encoded image bytes, as ImageMagick sees them.
struct Described {
  std::string format;
  std::size_t width = 0, height = 0;
};
// Empty or unreadable bytes give an empty format and 0 x 0 instead of a failure, so the caller's
// comparison reports them.
inline Described describe(const ImageBytes& bytes) {
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  Described d;
  if (!bytes.empty() && MagickPingImageBlob(wand, bytes.data(), bytes.size())) {
    // Reading leaves the wand on the last frame; this returns to the first, whose size is
    // reported.
    MagickResetIterator(wand);
    char* format = MagickGetImageFormat(wand);
    d.format = format ? format : "";
    MagickRelinquishMemory(format);
    d.width = MagickGetImageWidth(wand);
    d.height = MagickGetImageHeight(wand);
  }
  DestroyMagickWand(wand);
  return d;
}

// A one-page PDF of the given size in points, blank (transparent).
inline void write_pdf(const fs::path& path, double width_points, double height_points) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width_points, height_points);
  cairo_t* cr = cairo_create(surface);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

// A PDF whose standard security handler rejects the empty password.
inline std::string password_pdf() {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto obj = [&](const std::string& body) {
    // The offset is taken before the object is appended, since the cross-reference table must hold
    // the byte where it starts: 9 for the first, right after the header line. The vector's size
    // doubles as the object number, from 1.
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj("<< /Type /Catalog /Pages 2 0 R >>");
  obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  // The /U entry is filler that does not match what a reader derives from the empty password, so
  // opening without one fails.
  obj("<< /Filter /Standard /V 1 /R 2 /O <" + std::string(64, '7') + "> /U <" + std::string(64, '3') + "> /P -4 >>");
  std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // Each table entry must be exactly 20 bytes, hence the space before the newline; the first
    // begins 0000000009 00000 n.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf +=
      "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff>"
      "<00112233445566778899aabbccddeeff>] >>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A small linear DNG: a 16-bit grey TIFF given the CFA and DNG tags.
inline void write_dng(const fs::path& path, std::size_t width, std::size_t height) {
  fs::path tif = path.string() + ".tif";
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  PixelWand* color = NewPixelWand();
  PixelSetColor(color, "gray50");
  MagickNewImage(wand, width, height, color);
  MagickSetImageDepth(wand, 16);
  MagickSetImageType(wand, GrayscaleType);
  MagickSetImageCompression(wand, NoCompression);
  MagickSetOption(wand, "tiff:rows-per-strip", std::to_string(height).c_str());
  std::string target = "TIFF:" + tif.string();
  MagickWriteImage(wand, target.c_str());
  DestroyPixelWand(color);
  DestroyMagickWand(wand);
  std::string f = "'" + tif.string() + "'";
  // The && chain gives a nonzero status as soon as one tiffset fails. For tags 33421, 33422 and
  // 50721 the first number is the count of values that follow. The quoting needs a path without
  // single quotes.
  std::string cmd = "tiffset -s 262 32803 " + f + " && tiffset -s 33421 2 2 2 " + f +
                    " && tiffset -s 33422 4 0 1 1 2 " + f + " && tiffset -s 50706 1 4 0 0 " + f +
                    " && tiffset -s 50708 'Test Camera' " + f + " && tiffset -s 50721 9 1 0 0 0 1 0 0 0 1 " + f;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::rename(tif, path);
}

// An icon family from (type, data) elements in the given order.
inline std::string icns_family(const std::vector<std::pair<std::string, std::string>>& elements) {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  std::string body;
  // Each length includes its own 8-byte header, so 10 bytes of data are recorded as 18.
  for (const auto& [type, data] : elements) body += type + be32(std::uint32_t(data.size() + 8)) + data;
  return "icns" + be32(std::uint32_t(body.size() + 8)) + body;
}

// PNG bytes of a solid image with the given channel count.
inline std::string png_data(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint8_t value) {
  // The value fills every channel, alpha included.
  Raster r{width, height, channels, std::vector<std::uint8_t>(std::size_t(width) * height * channels, value)};
  auto out = encode_png(r);
  return {out->begin(), out->end()};
}

// Colour type byte of PNG bytes (0 grey, 2 RGB, 4 grey+alpha, 6 RGBA).
inline int png_color_type(const ImageBytes& png) { return png.size() > 25 ? png[25] : -1; }

// Gives each object its own directory: the process id separates test processes, the counter
// separates objects within one. Files last only as long as the object.
struct TempDir {
  fs::path path;
  TempDir() {
    static int counter = 0;
    path =
        fs::temp_directory_path() / ("pelura-decode-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace pelura::testing
