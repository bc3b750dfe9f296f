// Apple icon files: their largest icon, decoded by icns_reader.
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/families.h"
#include "imaging/formats/support.h"
#include "imaging/icns_reader.h"
#include "imaging/png_codec.h"
#include "core/host_texts.h"

namespace pelura {
namespace formats {
namespace {

// Passes false where the two converters pass true: they go on to use the raster, while this takes
// the icon's width and height alone. An unreadable file or one without icons has no size.
std::optional<ImageSize> header(const std::string& path, const std::string&) {
  auto bytes = bytes_to_measure(path, MAX_FILE_BYTES);
  if (!bytes) return std::nullopt;
  auto largest = read_largest_icns_icon(*bytes, false);
  if (!largest) return std::nullopt;
  return ImageSize{largest->icon.width, largest->icon.height};
}

Result<ImageBytes> display(const std::string& path, const std::string&, bool) { return convert_icns_to_png(path); }

// Spreads each pixel to four bytes, since encode_rgba reads its input as RGBA. Grey is copied into
// all three colours and a missing alpha becomes 255, so a grey-alpha pixel {80, 128} turns into
// {80, 80, 80, 128}. The default case reads four bytes, so the input needs at least four channels
// there.
Raster to_rgba(const Raster& in) {
  Raster out{in.width, in.height, 4, std::vector<std::uint8_t>(std::size_t(in.width) * in.height * 4)};
  // Widened before multiplying, so large sides do not overflow 32 bits.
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
  // A nonzero error number is reported as a failed open; a snapshot that is not ok without one
  // counts as a failed read, so this test has to come first.
  if (snap.error_number != 0) return prefixed("ICNS open failed: ", snap.failure());
  if (!snap.ok()) return prefixed("ICNS read failed: ", snap.failure());
  auto largest =
      read_largest_icns_icon(snap.bytes, true, {"ICNS read failed: ", "ICNS has no icons", "ICNS decode failed: "});
  if (!largest) return std::move(largest).failure();
  Raster rgba = to_rgba(largest->raster);
  return encode_rgba(rgba.pixels.data(), rgba.width, rgba.height, max_size);
}

Result<ThumbnailImage> thumbnail(const std::string& path, const std::string&, std::uint32_t max_size) {
  magick::ensure_magick();
  return reported_thumbnail("ICNS", path, icns_thumbnail(path, max_size));
}

// No reader looks into icon files: the record holds the file facts alone.
Result<FileMetadata> metadata(const std::string&, const std::string&) { return FileMetadata{}; }

}  // namespace

const FormatHandlers icns = {header, display, thumbnail, metadata};

}  // namespace formats

// Hands the raster to encode_png with its own channel count and at full size, so neither to_rgba
// nor an ImageMagick wand is involved.
Result<ImageBytes> convert_icns_to_png(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (snap.error_number != 0) return prefixed(kIcnsOpenFailedPrefix, snap.failure());
  const std::string icns_read_failed = read_failed_prefix("ICNS");
  if (!snap.ok()) return prefixed(icns_read_failed, snap.failure());
  auto largest =
      read_largest_icns_icon(snap.bytes, true, {icns_read_failed, kNoIcnsIcon.text, kIcnsDecodeFailedPrefix});
  if (!largest) return std::move(largest).failure();
  auto png = encode_png(largest->raster);
  if (!png) return prefixed(kIcnsToPngFailedPrefix, png.failure());
  return png;
}

}  // namespace pelura
