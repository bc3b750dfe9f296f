/*
 * Checks the functions that turn EXIF numbers, codes and GPS values into display text, and the
 * parsers that read numbers back from text. No files are involved: each test runs a small table or
 * a few direct calls and compares exact strings or optionals. An empty optional means that the
 * input was refused. Spaces, rounding and trailing zeros are therefore part of what the tests hold
 * fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"

using namespace pelura;

namespace {

const std::optional<std::string> none;
std::optional<std::string> text(const char* t) { return std::string(t); }

// Numbers keep at most six decimals and lose trailing zeros: 1/3 gives "0.333333", 100.10 gives
// "100.1", and 0.0000004 rounds away to "0". Large values are written out in full, without an
// exponent.
TEST(ExifText, TrimmedNumber) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{2.8, "2.8"},
               {50, "50"},
               {0.004, "0.004"},
               {1.0 / 3, "0.333333"},
               {0.0000004, "0"},
               {100.10, "100.1"},
               {-1.0 / 3, "-0.333333"},
               {0.7, "0.7"},
               {2.0000005, "2.000001"},
               {1e20, "100000000000000000000"},
               {-12.5, "-12.5"},
               {0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(format_trimmed_number(c.value), c.text) << c.value;
}

TEST(ExifText, ExposureTime) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.004, "1/250"},
               {1.0 / 60, "1/60"},
               {0.5, "1/2"},
               {0.3, "0.3"},
               {1, "1"},
               {2, "2"},
               {0, "0"},
               {2.5, "2.5"},
               {-0.5, "-0.5"},
               {1.0 / 8000, "1/8000"},
               {0.00005, "1/20000"},
               {0.99995, "1/1"}};
  for (const auto& c : cases) EXPECT_EQ(format_exposure_time(c.value), c.text) << c.value;
}

// Whole numbers carry no decimals before the unit or after the "f/" prefix, and fractions keep
// only the digits they need.
TEST(ExifText, ValueForms) {
  EXPECT_EQ(focal_length_text(50), "50mm");
  EXPECT_EQ(focal_length_text(4.25), "4.25mm");
  EXPECT_EQ(aperture_text(2.8), "f/2.8");
  EXPECT_EQ(aperture_text(16), "f/16");
}

TEST(ExifText, CodeTables) {
  using Name = std::optional<std::string> (*)(std::int64_t);
  // A function pointer in each row lets one table drive all five lookups, which must therefore
  // share the signature of Name.
  struct Case {
    Name name;
    std::int64_t code;
    // Codes in a gap, past the end or below zero give nothing: metering mode 7 lies between 6 and
    // 255, and flash -16 is not taken for 16.
    std::optional<std::string> text;
  } cases[] = {
      {metering_mode_name, 0, text("unknown")},
      {metering_mode_name, 2, text("centerWeightedAverage")},
      {metering_mode_name, 5, text("pattern")},
      {metering_mode_name, 6, text("partial")},
      {metering_mode_name, 255, text("other")},
      {metering_mode_name, 7, none},
      {metering_mode_name, -1, none},
      {white_balance_name, 0, text("auto")},
      {white_balance_name, 1, text("manual")},
      {white_balance_name, 2, none},
      {exposure_mode_name, 2, text("autoBracket")},
      {exposure_mode_name, 3, none},
      {exposure_program_name, 0, text("notDefined")},
      {exposure_program_name, 3, text("aperturePriority")},
      {exposure_program_name, 8, text("landscapeMode")},
      {exposure_program_name, 9, none},
      {describe_flash, 0, text("off")},
      {describe_flash, 16, text("off, did not fire")},
      {describe_flash, 32, text("no flash function")},
      {describe_flash, 79, text("on, red-eye, return detected")},
      {describe_flash, 95, text("auto, fired, red-eye, return detected")},
      {describe_flash, 2, none},
      {describe_flash, 96, none},
      {describe_flash, -16, none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name(c.code), c.text) << c.code;
}

TEST(ExifText, FlashTableHasItsTwentyFourCodes) {
  int listed = 0;
  // Each known code adds 1, as has_value() converts to an integer. The range runs from below zero
  // to well past 95, the highest code named above, so an entry added or lost changes the count.
  for (int code = -1; code < 300; ++code) listed += describe_flash(code).has_value();
  EXPECT_EQ(listed, 24);
}

TEST(ExifText, NumberReaders) {
  // Each text goes through three parsers of differing strictness. "99.5" is refused only as an
  // integer, "28/10" is accepted only as a rational, and "50/0" by none. Surrounding spaces, a
  // second slash, hexadecimal and "inf" are refused by all three.
  struct Case {
    const char* text;
    std::optional<double> plain, rational;
    std::optional<std::int64_t> integer;
  } cases[] = {
      {"100", 100, 100, 100},
      {"+7", 7, 7, 7},
      {"-3", -3, -3, -3},
      {"99.5", 99.5, 99.5, std::nullopt},
      {"1e3", 1000, 1000, std::nullopt},
      {".5", 0.5, 0.5, std::nullopt},
      {"28/10", std::nullopt, 2.8, std::nullopt},
      {"50/0", std::nullopt, std::nullopt, std::nullopt},
      {"1/2/3", std::nullopt, std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt, std::nullopt},
      {"100, 200", std::nullopt, std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt, std::nullopt},
      {"9223372036854775807", 9223372036854775807.0, 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", 9223372036854775808.0, 9223372036854775808.0, std::nullopt},
  };
  for (const auto& c : cases) {
    // Doubles are compared exactly. That holds for "28/10" too, since dividing 28 by 10 rounds to
    // the same double as the literal 2.8.
    EXPECT_EQ(parse_plain_number(c.text), c.plain) << '"' << c.text << '"';
    EXPECT_EQ(parse_rational(c.text), c.rational) << '"' << c.text << '"';
    // The largest 64-bit value is accepted and the next one up is refused rather than wrapped. The
    // two floating-point parsers still take both.
    EXPECT_EQ(parse_integer(c.text), c.integer) << '"' << c.text << '"';
  }
}

// Only a single zero or the degree form with all parts zero counts. Comma-separated lists do not,
// even "0, 0, 0", and text that is not a number is not taken for zero.
TEST(ExifText, ZeroGpsCoordinates) {
  struct Case {
    const char* text;
    bool zero;
  } cases[] = {{"0", true},
               {"0.0", true},
               {"0/1, 0/1, 0/1", false},
               {"0 deg 0' 0\" N", true},
               {"40 deg 26' 46\" N", false},
               {"40/1, 26/1, 4610/100", false},
               {"12.5", false},
               {"abc", false},
               {"0, 0, 0", false}};
  for (const auto& c : cases) EXPECT_EQ(is_zero_gps_coordinate(c.text), c.zero) << c.text;
}

// Seconds round to whole numbers, so 46.50 gives 47, and zero seconds are left out with their
// mark. Missing seconds round the minutes instead, 25.6 to 26. Without a reference letter two
// spaces remain at the end, and the exact comparison includes them.
TEST(ExifText, GpsDegreeText) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"40 deg 26' 46.10\" N", "40° 26' 46\" N"},
      {"40 deg 26' 0\" N", "40° 26' N"},
      {"40 deg 26' 46.50\" W", "40° 26' 47\" W"},
      {"40 deg 25.6'", "40° 26'  "},
      {"12 deg", "12° 0'  "},
  };
  for (const auto& c : cases) EXPECT_EQ(format_gps_degree_text(c.text), c.out) << c.text;
}

// Takes either three rationals or one decimal: 12.5 is 12 degrees plus 0.5 × 60 = 30 minutes. A
// blank reference counts as none. Two parts, a part that is no number or a zero denominator refuse
// the whole value.
TEST(ExifText, GpsCoordinate) {
  struct Case {
    const char* text;
    std::optional<std::string> reference;
    std::optional<std::string> out;
  } cases[] = {
      {"40/1, 26/1, 4610/100", text("N"), text("40° 26' 46.10\" N")},
      {"40/1, 26/1, 4610/100", none, text("40° 26' 46.10\"")},
      {"40/1, 26/1, 4610/100", text("  "), text("40° 26' 46.10\"")},
      {"0/1, 0/1, 0/1", text("S"), text("0° 0' 0.00\" S")},
      {"12.5", text("E"), text("12° 30' 0.00\" E")},
      {"-73.5", none, text("-73° 30' 0.00\"")},
      {"40/1, 26/1", text("N"), none},
      {"40/1, x, 1/1", text("N"), none},
      {"40/1, 26/0, 1/1", text("N"), none},
      {"north", text("N"), none},
  };
  for (const auto& c : cases) EXPECT_EQ(format_gps_coordinate(c.text, c.reference), c.out) << c.text;
}

TEST(ExifText, DecimalDegrees) {
  EXPECT_EQ(format_decimal_degrees(40.446139, 'N', 'S'), "40° 26' 46.10\" N");
  EXPECT_EQ(format_decimal_degrees(-79.982, 'E', 'W'), "79° 58' 55.20\" W");
  EXPECT_EQ(format_decimal_degrees(0, 'E', 'W'), "0° 0' 0.00\" E");
}

}  // namespace
