#pragma once
// The short texts camera values are shown as, shared by both metadata readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelura {

// Six decimals, rounded, then trailing zeros and a bare "." removed.
std::string format_trimmed_number(double value);
// "1/n" when the value is that close to a unit fraction, else the trimmed number.
std::string format_exposure_time(double seconds);
std::string focal_length_text(double millimetres);  // "50mm"
std::string aperture_text(double f_number);         // "f/2.8"

// Code tables: the text, or none for a code the table lacks.
std::optional<std::string> describe_flash(std::int64_t code);
std::optional<std::string> metering_mode_name(std::int64_t code);
std::optional<std::string> white_balance_name(std::int64_t code);
std::optional<std::string> exposure_mode_name(std::int64_t code);
std::optional<std::string> exposure_program_name(std::int64_t code);

// Number readers for property texts; none of them trims.
// Optional sign, digits, optional fraction and exponent, nothing else.
std::optional<double> parse_plain_number(std::string_view text);
// Optional sign and decimal digits within the signed 64-bit range.
std::optional<std::int64_t> parse_integer(std::string_view text);
// "a/b" of two plain numbers with b not zero, else a plain number.
std::optional<double> parse_rational(std::string_view text);

// Halves away from zero.
double round_half_away(double value);

}  // namespace pelura
