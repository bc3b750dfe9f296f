#pragma once
// The metadata record of one file: its size and times, and what the image
// readers find in it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "imaging/image_bytes.h"
#include "core/host_texts.h"

namespace pelura {

struct FileMetadata {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;  // milliseconds since the epoch
  std::optional<std::uint64_t> created;
  std::optional<std::string> color_space;
  std::optional<std::string> color_profile;
  std::optional<std::uint32_t> image_width;
  std::optional<std::uint32_t> image_height;
  std::optional<std::string> device_manufacturer;
  std::optional<std::string> device_model;
  std::optional<std::string> lens_model;
  std::optional<std::string> captured_at;
  std::optional<std::string> focal_length;
  std::optional<std::string> iso_speed;
  std::optional<std::string> flash;
  std::optional<std::string> aperture;
  std::optional<std::string> metering_mode;
  std::optional<std::string> white_balance;
  std::optional<std::string> exposure_mode;
  std::optional<std::string> exposure_bias;
  std::optional<std::string> exposure_time;
  std::optional<std::string> exposure_program;
  std::optional<std::string> longitude;
  std::optional<std::string> latitude;
  std::optional<std::string> iptc_description;
};

// All 24 keys in their fixed order; absent values are null.
Json file_metadata_json(const FileMetadata& metadata);

// The table's prefixes of metadata failures: ImageMagick's reading and the
// RAW readers' size.
inline constexpr const char* MAGICK_METADATA_PREFIX = kMetadataFailedPrefix;
inline constexpr const char* RAW_SIZE_PREFIX = kImageReadFailedPrefix;
inline constexpr const char* RAW_EXIF_READER_NAME = "exiv2";

// Each reader answers the image part or the error text.
// The image part through ImageMagick's properties; size and times left empty.
Result<FileMetadata> read_magick_metadata(const std::string& path);
Result<FileMetadata> read_magick_metadata(const ImageBytes& bytes, const std::string& lower_ext);
// With the coder given, as the security policy allows it.
Result<FileMetadata> read_magick_metadata_as(const ImageBytes& bytes, const char* coder);
// The image part of a camera RAW file from its EXIF tags.
Result<FileMetadata> read_raw_exif_metadata(const std::string& path);
Result<FileMetadata> read_raw_exif_metadata(const ImageBytes& bytes);
// The camera fields, colour space and IPTC caption exiv2 finds in a file's
// bytes (any container it knows); no image size.
Result<FileMetadata> read_exiv2_metadata(const ImageBytes& bytes);
// Size, make, model, ISO, shutter, aperture, focal length and time of a RAW
// file as LibRaw reads its header, for files exiv2 cannot parse.
Result<FileMetadata> read_libraw_metadata(const ImageBytes& bytes);
// Every text made valid UTF-8 (bytes that are not are read as Latin-1) and
// cut of trailing blanks and NULs; a text left empty becomes absent.
void clean_metadata_texts(FileMetadata& metadata);
// The reader of the extension's format (imaging/formats/), which reads the
// file once; a RAW file exiv2 cannot read falls back, after one line on
// standard output, to LibRaw and then to ImageMagick. SVG documents give their pixel size alone, or
// nothing, never an error.
Result<FileMetadata> read_image_metadata(const std::string& path);
// The whole record, file facts included.
Result<FileMetadata> read_file_metadata_blocking(const std::string& path);

// Colour-space names by the index image_colorspace_index gives.
extern const std::array<std::string_view, 41> COLORSPACE_NAMES;

// GPS texts of ImageMagick's properties.
bool is_zero_gps_coordinate(std::string_view text);
std::string format_gps_degree_text(std::string_view text);
std::optional<std::string> format_gps_coordinate(std::string_view text, const std::optional<std::string>& reference);
// Signed decimal degrees as degrees, minutes, seconds and hemisphere letter.
std::string format_decimal_degrees(double value, char positive, char negative);

}  // namespace pelura
