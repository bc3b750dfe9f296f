/*
 * Formats camera values as short texts and parses numbers out of property texts. The formatters
 * all end in format_trimmed_number, and the code names come from constant tables searched by one
 * shared template. The parsers check the whole text by hand before converting it, and answer
 * nothing instead of a partial value. No function keeps state between calls.
 */
#include "imaging/exif_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pelura {
namespace {

// N is deduced from the array, so a table can grow without a separate count. The scan is linear,
// and the first entry with the code wins.
template <std::size_t N>
std::optional<std::string> look_up(const std::pair<std::int64_t, const char*> (&table)[N], std::int64_t code) {
  for (const auto& [key, text] : table)
    if (key == code) return std::string(text);
  return std::nullopt;
}

// Codes between the listed ones, such as 7, give no text at all, which differs from the explicit
// "unknown" for 0 and "other" for 255.
const std::pair<std::int64_t, const char*> METERING_MODE_NAMES[] = {
    {0, "unknown"}, {1, "average"}, {2, "centerWeightedAverage"}, {3, "spot"}, {4, "multiSpot"}, {5, "pattern"},
    {6, "partial"}, {255, "other"}};
const std::pair<std::int64_t, const char*> WHITE_BALANCE_NAMES[] = {{0, "auto"}, {1, "manual"}};
const std::pair<std::int64_t, const char*> EXPOSURE_MODE_NAMES[] = {{0, "auto"}, {1, "manual"}, {2, "autoBracket"}};
const std::pair<std::int64_t, const char*> EXPOSURE_PROGRAM_NAMES[] = {
    {0, "notDefined"},      {1, "manual"},        {2, "normalProgram"}, {3, "aperturePriority"}, {4, "shutterPriority"},
    {5, "creativeProgram"}, {6, "actionProgram"}, {7, "portraitMode"},  {8, "landscapeMode"}};
// EXIF packs the flash state into bits: 1 for fired, 2 and 4 for the return light, 8 and 16 for
// the mode, 32 for no flash function and 64 for red-eye. So 95 = 64 + 16 + 8 + 4 + 2 + 1 is auto,
// fired, red-eye, return detected. Codes are matched whole, not bit by bit, so a combination
// missing here has no text.
const std::pair<std::int64_t, const char*> FLASH_DESCRIPTIONS[] = {{0, "off"},
                                                                   {1, "fired"},
                                                                   {5, "fired, return not detected"},
                                                                   {7, "fired, return detected"},
                                                                   {8, "on, did not fire"},
                                                                   {9, "on, fired"},
                                                                   {13, "on, return not detected"},
                                                                   {15, "on, return detected"},
                                                                   {16, "off, did not fire"},
                                                                   {20, "off, return not detected"},
                                                                   {24, "auto, did not fire"},
                                                                   {25, "auto, fired"},
                                                                   {29, "auto, fired, return not detected"},
                                                                   {31, "auto, fired, return detected"},
                                                                   {32, "no flash function"},
                                                                   {65, "fired, red-eye"},
                                                                   {69, "fired, red-eye, return not detected"},
                                                                   {71, "fired, red-eye, return detected"},
                                                                   {73, "on, red-eye"},
                                                                   {77, "on, red-eye, return not detected"},
                                                                   {79, "on, red-eye, return detected"},
                                                                   {89, "auto, fired, red-eye"},
                                                                   {93, "auto, fired, red-eye, return not detected"},
                                                                   {95, "auto, fired, red-eye, return detected"}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// std::round ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double value) { return std::round(value); }

std::string format_trimmed_number(double value) {
  // Infinities and NaN get fixed spellings here, as the spelling printf gives them can vary by
  // platform.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  // The largest double has 309 digits before the point; with sign, point, six decimals and the NUL
  // that is 318 characters, so nothing is cut off.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  std::string text = buffer;
  // Zeros are removed only after a point is found, and the loop stops at that point at the latest,
  // so zeros of the whole part survive: 100.000000 becomes "100." and then "100", while 2.800000
  // becomes "2.8".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string format_exposure_time(double seconds) {
  // 0.008 gives n = 125 and matches exactly, so it becomes "1/125". 0.3 gives n = 3, but 1/3 is
  // about 0.033 away, so it stays "0.3". Zero, negative values, NaN and times of a second or more
  // skip this branch, which also keeps the division away from zero.
  if (seconds > 0 && seconds < 1) {
    double n = round_half_away(1 / seconds);
    if (n > 0 && std::fabs(seconds - 1 / n) < 0.0001) return "1/" + format_trimmed_number(n);
  }
  return format_trimmed_number(seconds);
}

std::string focal_length_text(double millimetres) { return format_trimmed_number(millimetres) + "mm"; }
std::string aperture_text(double f_number) { return "f/" + format_trimmed_number(f_number); }

std::optional<std::string> describe_flash(std::int64_t code) { return look_up(FLASH_DESCRIPTIONS, code); }
std::optional<std::string> metering_mode_name(std::int64_t code) { return look_up(METERING_MODE_NAMES, code); }
std::optional<std::string> white_balance_name(std::int64_t code) { return look_up(WHITE_BALANCE_NAMES, code); }
std::optional<std::string> exposure_mode_name(std::int64_t code) { return look_up(EXPOSURE_MODE_NAMES, code); }
std::optional<std::string> exposure_program_name(std::int64_t code) { return look_up(EXPOSURE_PROGRAM_NAMES, code); }

std::optional<double> parse_plain_number(std::string_view text) {
  // Checked by hand first: strtod would also take white space, hex, "inf" and "nan".
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and a lone
  // sign fail.
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    // An exponent mark needs digits after it: "1e" and "1e+" are refused, not read as 1.
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // A string_view need not end in a NUL, which strtod relies on to stop. An exponent too large for
  // a double is not refused: "1e999" comes back as infinity.
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so the plus is dropped here. The check after
  // it refuses "+-5", which would otherwise read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::size_t start = !text.empty() && text.front() == '-' ? 1 : 0;
  // Refuses an empty text and a lone sign.
  if (text.size() == start) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i)
    if (!is_digit(text[i])) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are already checked, so what can still fail is the range: 9223372036854775808 is
  // one past the largest value and gives nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_rational(std::string_view text) {
  std::size_t slash = text.find('/');
  // Only a text with exactly one slash is tried as a fraction: "28/10" gives 2.8.
  if (slash != std::string_view::npos && text.find('/', slash + 1) == std::string_view::npos) {
    auto top = parse_plain_number(text.substr(0, slash));
    auto bottom = parse_plain_number(text.substr(slash + 1));
    if (top && bottom && *bottom != 0) return *top / *bottom;
  }
  // Texts such as "1/0" or "1/2/3" also arrive here and give nothing, because a plain number
  // cannot hold a slash.
  return parse_plain_number(text);
}

}  // namespace pelura
