/*
 * Builds a file's metadata record from two sources, the file system and the reader its extension
 * selects, and turns it into JSON. read_file_metadata_blocking queries the file first, then runs
 * the reader, and fills in size and times last, over whatever the reader left there. Text cleaning
 * is a separate step that this code does not call itself.
 */
#include "imaging/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "imaging/formats/format_table.h"
#include "imaging/supported_formats.h"
#include "platform/os_error.h"
#include "platform/utf8_text.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

// Tests presence, not value, so a stored 0 stays 0 and only an absent value becomes null.
template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Times before 1970 give nothing, as the result is unsigned. Nanoseconds are cut, not rounded: 1 s
// and 999999999 ns give 1999.
std::optional<std::uint64_t> epoch_ms(std::int64_t seconds, std::uint32_t nanoseconds) {
  if (seconds < 0) return std::nullopt;
  return std::uint64_t(seconds) * 1000 + nanoseconds / 1000000;
}

// Latin-1 maps every byte to the code point of its value.
std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes 0xC3
      // 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The text is made valid before it is trimmed, and emptiness is tested last, so a text of blanks
// alone becomes absent. Leading blanks stay.
void clean_text(std::optional<std::string>& text) {
  if (!text) return;
  std::string& t = *text;
  if (!is_valid_utf8(t)) t = latin1_to_utf8(t);
  std::size_t end = t.size();
  while (end > 0 &&
         (t[end - 1] == ' ' || t[end - 1] == '\0' || t[end - 1] == '\t' || t[end - 1] == '\n' || t[end - 1] == '\r'))
    --end;
  t.resize(end);
  if (t.empty()) text.reset();
}

}  // namespace

// Lists every text field of the record by address; a text field added to FileMetadata must be
// added here too, or it goes uncleaned.
void clean_metadata_texts(FileMetadata& m) {
  for (auto* field :
       {&m.color_space, &m.color_profile, &m.device_manufacturer, &m.device_model, &m.lens_model, &m.captured_at,
        &m.focal_length, &m.iso_speed, &m.flash, &m.aperture, &m.metering_mode, &m.white_balance, &m.exposure_mode,
        &m.exposure_bias, &m.exposure_time, &m.exposure_program, &m.longitude, &m.latitude, &m.iptc_description})
    clean_text(*field);
}

Json file_metadata_json(const FileMetadata& m) {
  Json out = Json::object();
  out["size"] = m.size;
  out["modified"] = or_null(m.modified);
  out["created"] = or_null(m.created);
  out["colorSpace"] = or_null(m.color_space);
  out["colorProfile"] = or_null(m.color_profile);
  out["imageWidth"] = or_null(m.image_width);
  out["imageHeight"] = or_null(m.image_height);
  out["deviceManufacturer"] = or_null(m.device_manufacturer);
  out["deviceModel"] = or_null(m.device_model);
  out["lensModel"] = or_null(m.lens_model);
  out["capturedAt"] = or_null(m.captured_at);
  out["focalLength"] = or_null(m.focal_length);
  out["isoSpeed"] = or_null(m.iso_speed);
  out["flash"] = or_null(m.flash);
  out["aperture"] = or_null(m.aperture);
  out["meteringMode"] = or_null(m.metering_mode);
  out["whiteBalance"] = or_null(m.white_balance);
  out["exposureMode"] = or_null(m.exposure_mode);
  out["exposureBias"] = or_null(m.exposure_bias);
  out["exposureTime"] = or_null(m.exposure_time);
  out["exposureProgram"] = or_null(m.exposure_program);
  out["longitude"] = or_null(m.longitude);
  out["latitude"] = or_null(m.latitude);
  out["iptcDescription"] = or_null(m.iptc_description);
  return out;
}

Result<FileMetadata> read_image_metadata(const std::string& path) {
  auto ext = path_extension(path);
  // An extension that is not valid UTF-8 is reported like a missing one.
  if (!ext || !is_valid_utf8(*ext)) return failure_of(kNoExtension);
  // Only the viewer's own formats reach a reader.
  const ImageFormat* format = format_for_extension(*ext);
  if (!format) return prefixed(MAGICK_METADATA_PREFIX, failure_of(kUnsupportedFormat));
  return format->handlers->metadata(path, *ext);
}

Result<FileMetadata> read_file_metadata_blocking(const std::string& path) {
  struct statx info {};
  // A file that cannot be queried fails here with the system's error, before a reader opens it.
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return os_failure(errno);
  Result<FileMetadata> out = read_image_metadata(path);
  if (!out) return out;
  out->size = info.stx_size;
  out->modified = epoch_ms(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  // Not every file system records a birth time; the returned mask tells whether stx_btime was
  // filled in.
  if (info.stx_mask & STATX_BTIME) out->created = epoch_ms(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  return out;
}

}  // namespace pelura
