// The text readers and writers of the metadata record, fed property texts
// and numbers from the input: every text the record ends with is valid
// UTF-8, whatever bytes the file held.
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"

// Cuts the input at its NUL bytes and feeds the pieces to the parsers and formatters, storing
// results in one FileMetadata. Formatter results are checked at once; the record's texts are
// checked again after clean_metadata_texts, and last as JSON. The cleaning must come before those
// final checks, because raw input bytes are put in the record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Texts between NULs.
  std::vector<std::string> texts;
  // "a\0b" gives "a" and "b". Empty input still gives one empty text, so texts[0] exists.
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    texts.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string& text = texts[0];
  const std::optional<std::string> reference = texts.size() > 1 ? std::optional<std::string>(texts[1]) : std::nullopt;
  // The GPS formatters are held to valid UTF-8 only when their inputs were valid; otherwise their
  // results wait for the cleaning below.
  const bool valid = is_valid_utf8(text) && (!reference || is_valid_utf8(*reference));

  (void)parse_integer(text);
  (void)is_zero_gps_coordinate(text);
  FileMetadata m;
  m.latitude = format_gps_degree_text(text);
  m.longitude = format_gps_coordinate(text, reference);
  if (valid) {
    fuzz::require_utf8(m.latitude, "format_gps_degree_text");
    fuzz::require_utf8(m.longitude, "format_gps_coordinate");
  }
  // Both parsers get the same text, and a number from either goes through all five formatters. The
  // record's fields serve here as slots for the results.
  for (auto number : {parse_rational(text), parse_plain_number(text)}) {
    if (!number) continue;
    m.exposure_time = format_exposure_time(*number);
    m.aperture = aperture_text(*number);
    m.focal_length = focal_length_text(*number);
    m.exposure_bias = format_trimmed_number(*number);
    m.color_space = format_decimal_degrees(*number, 'N', 'S');
    for (const auto& made : {m.exposure_time, m.aperture, m.focal_length, m.exposure_bias, m.color_space})
      fuzz::require_utf8(made, "a number's text");
  }
  // Raw doubles too: NaN, infinities, subnormals.
  if (size >= 8) {
    double value;
    // Copied bytewise because the last eight bytes of the input need not be aligned for a double.
    std::memcpy(&value, data + size - 8, 8);
    fuzz::require_utf8(format_exposure_time(value), "format_exposure_time");
    fuzz::require_utf8(format_decimal_degrees(value, 'E', 'W'), "format_decimal_degrees");
    fuzz::require_utf8(format_trimmed_number(value), "format_trimmed_number");
  }
  m.device_model = text;
  m.iptc_description = reference;
  if (texts.size() > 2) m.lens_model = texts[2];
  clean_metadata_texts(m);
  for (const auto* field :
       {&m.color_space, &m.color_profile, &m.device_manufacturer, &m.device_model, &m.lens_model, &m.captured_at,
        &m.focal_length, &m.iso_speed, &m.flash, &m.aperture, &m.metering_mode, &m.white_balance, &m.exposure_mode,
        &m.exposure_bias, &m.exposure_time, &m.exposure_program, &m.longitude, &m.latitude, &m.iptc_description}) {
    fuzz::require_utf8(*field, "a cleaned text");
    // After cleaning, a field is either absent or holds text, not an empty string.
    if (*field && (*field)->empty()) std::abort();
  }
  (void)file_metadata_json(m).dump();  // throws on invalid UTF-8
  return 0;
}
