/*
 * Turns single C++ values into JSON text; the stores' serializers add the braces, commas and
 * indent around them. Neither function keeps state. Strings are escaped byte by byte, while a
 * double is split into sign, digits and exponent and laid out again.
 */
#include "stores/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pelura::store_json {

std::string quote(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Without the cast, bytes from 0x80 up could be negative in a signed char, pass the `c < 0x20`
    // test and be escaped as controls.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string number(double value) {
  if (!std::isfinite(value)) return "null";

  // Scientific form without a precision gives the shortest round-trip digits:
  // "-1.5e+16", "1e-06". Take its digits and exponent and lay them out anew.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

  // Negative zero keeps its sign and becomes "-0.0".
  if (value == 0) return out + "0.0";
  if (exponent >= -5 && exponent < 16) {
    if (exponent >= 0) {
      auto int_len = static_cast<std::size_t>(exponent) + 1;
      // 1500 has digits "15" and exponent 3, so int_len is 4 and two zeros are added: "1500.0".
      // 12.5 has "125" and exponent 1, and is split after two digits.
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
      }
    } else {
      // 0.00015 has digits "15" and exponent -4, so three zeros come first.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out += digits.substr(1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out += std::to_string(std::abs(exponent));
  return out;
}

}  // namespace pelura::store_json
