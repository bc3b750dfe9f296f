// Image part of the metadata record from ImageMagick's properties.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"
#include "imaging/file_snapshot.h"
#include "imaging/formats/format_table.h"
#include "imaging/image_size.h"
#include "imaging/magick_wand.h"
#include "imaging/supported_formats.h"
#include "core/host_texts.h"

namespace pelura {

// Indexed by the number magick::image_colorspace_index returns, so the order must match its
// switch: sRGB is 23 in both. Inserting a name in the middle would mislabel every colour space
// after it.
const std::array<std::string_view, 41> COLORSPACE_NAMES = {
    "Undefined", "CMY",         "CMYK",        "GRAY",  "HCL",     "HCLp",  "HSB",         "HSI",    "HSL",
    "HSV",       "HWB",         "Lab",         "LCH",   "LCHab",   "LCHuv", "Log",         "LMS",    "Luv",
    "OHTA",      "Rec601YCbCr", "Rec709YCbCr", "RGB",   "scRGB",   "sRGB",  "Transparent", "xyY",    "XYZ",
    "YCbCr",     "YCC",         "YDbDr",       "YIQ",   "YPbPr",   "YUV",   "LinearGRAY",  "Jzazbz", "DisplayP3",
    "Adobe98",   "ProPhoto",    "Oklab",       "Oklch", "CAT02LMS"};

namespace {

// Tolerance in degrees below which a coordinate counts as zero; on the ground it is about a
// hundredth of a millimetre.
constexpr double GPS_ZERO = 1e-10;

// Compares characters directly, so the locale has no say and negative chars, such as the bytes of
// a degree sign can be, are fine; std::isspace is undefined for those.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Empty pieces are kept, so positions stay meaningful: "1,,2" gives three pieces and an empty text
// gives one. The pieces are views into the text. The loop runs one step past the last character to
// push the final piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Callers round first, because %.0f alone would turn 2.5 into 2. The buffer holds the largest
// double, which has 309 digits.
std::string whole(double value) {
  if (value == 0) value = 0;  // no "-0" for a negative value rounded to zero
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// Casting a double outside the target's range is undefined, so NaN becomes 0 and values too large
// either way, infinities included, are clamped first. Truncation goes towards zero: -122.9 gives
// -122.
std::int32_t truncate_i32(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (t <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

// The buffer has room for two full 32-bit integers and the longest finite double with two
// decimals.
std::string dms_text(std::int32_t degrees, std::int32_t minutes, double seconds) {
  char buffer[450];
  std::snprintf(buffer, sizeof buffer, "%d° %d' %.2f\"", degrees, minutes, seconds);
  return buffer;
}

// The text to remove must not be empty: an empty one is found at position 0 each time and the loop
// would not end.
std::string remove_all(std::string text, std::string_view what) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
  return text;
}

// Looks up image properties on a wand it borrows. The order of the keys is the order of
// preference, and since image_property reports an empty text as nothing, an empty property falls
// through to the next key.
struct Properties {
  MagickWand* wand;
  std::optional<std::string> first(std::initializer_list<const char*> keys, const char** source = nullptr) const {
    for (const char* key : keys)
      if (auto value = magick::image_property(wand, key)) {
        // Written only on a hit. The pointer is the caller's own key, so it stays valid after the
        // call when the keys are string literals.
        if (source) *source = key;
        return value;
      }
    return std::nullopt;
  }
};

// exiv2's reading of the same bytes fills the camera fields ImageMagick left
// empty: it sees EXIF that ImageMagick's PNG, WebP, PSD and HEIC readers miss.
using TextField = std::optional<std::string> FileMetadata::*;
// Member pointers let one loop test and fill all these fields. The image size, colour space and
// profile are not listed, so they stay as ImageMagick gave them.
constexpr TextField CAMERA_FIELDS[] = {&FileMetadata::device_manufacturer,
                                       &FileMetadata::device_model,
                                       &FileMetadata::lens_model,
                                       &FileMetadata::captured_at,
                                       &FileMetadata::focal_length,
                                       &FileMetadata::iso_speed,
                                       &FileMetadata::flash,
                                       &FileMetadata::aperture,
                                       &FileMetadata::metering_mode,
                                       &FileMetadata::white_balance,
                                       &FileMetadata::exposure_mode,
                                       &FileMetadata::exposure_bias,
                                       &FileMetadata::exposure_time,
                                       &FileMetadata::exposure_program,
                                       &FileMetadata::longitude,
                                       &FileMetadata::latitude,
                                       &FileMetadata::iptc_description};

// The second parse runs only when at least one listed field is empty. If it fails, the record is
// left as it was, since missing camera data is no reason to fail the whole read.
void complement_from_exif(FileMetadata& m, const ImageBytes& bytes) {
  bool missing = false;
  for (TextField field : CAMERA_FIELDS) missing = missing || !(m.*field);
  if (!missing) return;
  Result<FileMetadata> exif = read_exiv2_metadata(bytes);
  if (!exif) return;
  for (TextField field : CAMERA_FIELDS)
    if (!(m.*field)) m.*field = std::move((*exif).*field);
}

// Gives nothing when the property is absent, is not an integer or has no name for its code. The
// field then stays empty and complement_from_exif may still fill it.
std::optional<std::string> integer_name(const std::optional<std::string>& text,
                                        std::optional<std::string> (*name)(std::int64_t)) {
  if (!text) return std::nullopt;
  auto code = parse_integer(*text);
  return code ? name(*code) : std::nullopt;
}

// A zero coordinate is treated as not recorded. Text with "deg" carries its own hemisphere letter,
// so the reference property is read only for the numeric forms.
std::optional<std::string> gps_field(const Properties& props, const char* key, const char* dng_key,
                                     const char* reference_key) {
  auto value = props.first({key, dng_key});
  if (!value || is_zero_gps_coordinate(*value)) return std::nullopt;
  if (value->find("deg") != std::string::npos) return format_gps_degree_text(*value);
  return format_gps_coordinate(*value, magick::image_property(props.wand, reference_key));
}

}  // namespace

bool is_zero_gps_coordinate(std::string_view text) {
  if (text.find("deg") != std::string_view::npos) {
    std::string_view rest = trim(text);
    std::size_t end = 0;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    auto value = parse_plain_number(rest.substr(0, end));
    return value && std::fabs(*value) < GPS_ZERO;
  }
  // One piece beyond the tolerance settles it: "0/1,30/1,0/1" is half a degree away from zero,
  // although its degrees are 0.
  for (std::string_view piece : split(text, ',')) {
    auto value = parse_rational(trim(piece));
    if (value && std::fabs(*value) > GPS_ZERO) return false;
  }
  auto whole_value = parse_plain_number(text);
  return whole_value && std::fabs(*whole_value) < GPS_ZERO;
}

// Rewrites degree text with whole minutes and seconds: 52 deg 31' 12.00" N becomes 52° 31' 12" N.
// A text without a hemisphere letter ends in a blank instead.
std::string format_gps_degree_text(std::string_view text) {
  char hemisphere = ' ';
  // The letter has to be read before the loop below strips it together with the trailing quotes
  // and spaces.
  if (!text.empty() && (text.back() == 'N' || text.back() == 'S' || text.back() == 'E' || text.back() == 'W'))
    hemisphere = text.back();
  auto strip = [](char c) {
    return is_space(c) || c == '"' || c == '\'' || c == 'N' || c == 'S' || c == 'E' || c == 'W';
  };
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);

  // Each separator ends a piece, even an empty one. The example splits into "52", "deg", "31", ""
  // and "12.00", which puts degrees, minutes and seconds at 0, 2 and 4. Text written as 52° 31'
  // 12" has the same positions, with an empty piece in place of "deg".
  std::vector<std::string_view> pieces;
  std::size_t start = 0, i = 0;
  while (i <= text.size()) {
    std::size_t width = 0;
    if (i == text.size()) {
      width = 1;
    } else if (text[i] == ' ' || text[i] == '\'' || text[i] == '"') {
      width = 1;
    } else if (text.substr(i, 2) == "°") {
      // The degree sign takes two bytes in UTF-8, and both must be skipped.
      width = 2;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    pieces.push_back(text.substr(start, i - start));
    i += width;
    start = i;
  }
  // A missing or unreadable piece counts as 0, so short texts still give degrees and minutes.
  auto rounded = [&](std::size_t index) {
    if (index >= pieces.size()) return 0.0;
    auto v = parse_plain_number(pieces[index]);
    return v ? round_half_away(*v) : 0.0;
  };
  std::string out = whole(rounded(0)) + "° " + whole(rounded(2)) + "' ";
  // Seconds that are absent, unreadable or not positive are left out, giving 52° 31' N.
  if (pieces.size() >= 5) {
    auto seconds = parse_plain_number(pieces[4]);
    if (seconds && *seconds > 0) return out + whole(round_half_away(*seconds)) + "\" " + hemisphere;
  }
  return out + hemisphere;
}

// Takes either three comma-separated rationals or one decimal number, and gives nothing if a
// needed value does not parse. Pieces after the third are ignored.
std::optional<std::string> format_gps_coordinate(std::string_view text, const std::optional<std::string>& reference) {
  std::string out;
  if (text.find('/') != std::string_view::npos) {
    auto pieces = split(text, ',');
    if (pieces.size() < 3) return std::nullopt;
    double values[3];
    for (int i = 0; i < 3; ++i) {
      auto v = parse_rational(trim(pieces[i]));
      if (!v) return std::nullopt;
      values[i] = *v;
    }
    // Phones often store degrees and decimal minutes (54/1, 5938/100, 0/1):
    // each unit's fraction is carried into the next.
    std::int32_t degrees = truncate_i32(values[0]);
    // For 54/1, 5938/100, 0/1 the degrees are whole, so the total is 59.38 minutes. That leaves 59
    // minutes and carries 0.38 * 60 into the seconds: 54° 59' 22.80".
    double minutes_total = values[1] + std::fabs(values[0] - degrees) * 60;
    std::int32_t minutes = truncate_i32(minutes_total);
    out = dms_text(degrees, minutes, values[2] + std::fabs(minutes_total - minutes) * 60);
  } else {
    auto v = parse_plain_number(text);
    if (!v) return std::nullopt;
    std::int32_t degrees = truncate_i32(*v);
    // The absolute value keeps minutes and seconds free of a sign: -33.5 gives -33° 30' 0.00", and
    // 52.52 gives 52° 31' 12.00".
    double r = std::fabs(*v - degrees) * 60;
    std::int32_t minutes = truncate_i32(r);
    out = dms_text(degrees, minutes, (r - minutes) * 60);
  }
  if (reference && !trim(*reference).empty()) out += " " + *reference;
  return out;
}

// The sign becomes the hemisphere letter and the numbers stay positive: -33.5 with 'N' and 'S'
// gives 33° 30' 0.00" S. Zero takes the positive letter.
std::string format_decimal_degrees(double value, char positive, char negative) {
  double magnitude = std::fabs(value);
  std::int32_t degrees = truncate_i32(magnitude);
  double r = (magnitude - degrees) * 60;
  std::int32_t minutes = truncate_i32(r);
  return dms_text(degrees, minutes, (r - minutes) * 60) + " " + (value < 0 ? negative : positive);
}

// A path without an extension passes an empty one on, leaving the choice of coder to the bytes.
Result<FileMetadata> read_magick_metadata(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return prefixed(MAGICK_METADATA_PREFIX, snap.failure());
  return read_magick_metadata(snap.bytes, path_extension(path).value_or(""));
}

Result<FileMetadata> read_magick_metadata(const ImageBytes& bytes, const std::string& ext) {
  const char* coder = magick_coder_for(bytes, ext);
  if (!coder) return Failure{MAGICK_METADATA_PREFIX + ("no decode delegate for this image format `" + ext + "'")};
  return read_magick_metadata_as(bytes, coder);
}

// Pings the first frame, so no pixels are decoded and the pixel budget check of a full read does
// not run. The wand belongs to the read result, which must live until the last property is
// fetched.
Result<FileMetadata> read_magick_metadata_as(const ImageBytes& bytes, const char* coder) {
  auto read = magick::read_first_frame(bytes, coder, true);
  if (!read) return prefixed(MAGICK_METADATA_PREFIX, read.failure());

  MagickWand* wand = read->get();
  Properties props{wand};
  FileMetadata m;
  // Nothing here applies the orientation, so this is the stored size.
  m.image_width = static_cast<std::uint32_t>(magick::image_width(wand));
  m.image_height = static_cast<std::uint32_t>(magick::image_height(wand));
  int colorspace = magick::image_colorspace_index(wand);
  // A colour space without a number comes back as -1 and is reported as "Undefined".
  m.color_space = std::string(colorspace >= 0 && std::size_t(colorspace) < COLORSPACE_NAMES.size()
                                  ? COLORSPACE_NAMES[std::size_t(colorspace)]
                                  : COLORSPACE_NAMES[0]);
  m.color_profile = props.first({"icc:description"});
  // ImageMagick 6 names a TIFF's own make and model "tiff:make" and "tiff:model".
  m.device_manufacturer = props.first({"exif:Make", "exif:TiffMake", "tiff:make", "dng:make"});
  m.device_model = props.first({"exif:Model", "exif:TiffModel", "tiff:model", "dng:camera.model.name"});
  m.lens_model = props.first({"exif:LensModel"});
  m.captured_at = props.first({"exif:DateTimeOriginal", "dng:create.date"});
  // The unit is removed so that "50 mm" parses as a number; text that still does not parse leaves
  // the field empty.
  if (auto text = props.first({"exif:FocalLength", "dng:focal.length"}))
    if (auto v = parse_rational(remove_all(*text, " mm"))) m.focal_length = focal_length_text(*v);
  if (auto text = props.first({"exif:PhotographicSensitivity", "exif:ISOSpeedRatings"})) {
    auto v = parse_plain_number(*text);
    // Unreadable text is kept as recorded. The field then counts as filled, so exiv2's value will
    // not replace it.
    m.iso_speed = v ? whole(round_half_away(*v)) : *text;
  }
  m.flash = integer_name(props.first({"exif:Flash"}), describe_flash);
  if (auto text = props.first({"exif:FNumber", "dng:f.number"}))
    if (auto v = parse_rational(*text)) m.aperture = aperture_text(*v);
  m.metering_mode = integer_name(props.first({"exif:MeteringMode"}), metering_mode_name);
  m.white_balance = integer_name(props.first({"exif:WhiteBalance"}), white_balance_name);
  m.exposure_mode = integer_name(props.first({"exif:ExposureMode"}), exposure_mode_name);
  if (auto text = props.first({"exif:ExposureBiasValue"}))
    if (auto v = parse_rational(*text)) m.exposure_bias = format_trimmed_number(*v);
  const char* exposure_key = nullptr;
  // The key that matched is needed below, because one of the three holds a logarithm and not
  // seconds: a ShutterSpeedValue of 6 means 2^-6, or 1/64 s.
  if (auto text = props.first({"exif:ExposureTime", "exif:ShutterSpeedValue", "dng:exposure.time"}, &exposure_key)) {
    auto v = parse_rational(*text);
    // ShutterSpeedValue is an APEX value: the time is 2^-v seconds.
    if (v && std::string_view(exposure_key) == "exif:ShutterSpeedValue") v = std::exp2(-*v);
    // A strongly negative APEX value overflows to infinity; then, as with text that does not
    // parse, the property is passed on unchanged.
    m.exposure_time = v && std::isfinite(*v) ? format_exposure_time(*v) : *text;
  }
  m.exposure_program = integer_name(props.first({"exif:ExposureProgram"}), exposure_program_name);
  m.longitude = gps_field(props, "exif:GPSLongitude", "dng:gps.longitude", "exif:GPSLongitudeRef");
  m.latitude = gps_field(props, "exif:GPSLatitude", "dng:gps.latitude", "exif:GPSLatitudeRef");
  // ImageMagick 6 names IPTC values by record and dataset: the caption is 2:120.
  m.iptc_description = props.first({"IPTC:2:120", "iptc:Caption-Abstract", "iptc:Caption"});
  // Has to come last: run earlier, the assignments above would overwrite what it filled in, in
  // places with nothing.
  complement_from_exif(m, bytes);
  return m;
}

}  // namespace pelura
