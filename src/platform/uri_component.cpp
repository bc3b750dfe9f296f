/*
 * Escapes text for URLs and reads it back, one byte at a time. percent_encode escapes whatever the
 * given test rejects, and encode_uri_component runs it with the unreserved set, the same set
 * is_uri_component checks against. decode_uri_component is more lenient: unescaped bytes pass
 * through as they are, and only a bad escape makes it fail.
 */
#include "platform/uri_component.h"

#include <cctype>
#include <cstring>

namespace pelura {
namespace {

// strchr also finds the terminating NUL, so without the c != 0 test a zero byte would count as
// unreserved.
bool unreserved(unsigned char c) { return std::isalnum(c) || (c != 0 && std::strchr("-_.!~*'()", c) != nullptr); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_encode(std::string_view text, bool (*keep)(unsigned char)) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (c < 0x80 && keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High four bits first: 0xC3 gives index 12, then 3, so "%C3".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string encode_uri_component(const std::string& text) { return percent_encode(text, unreserved); }

bool is_uri_component(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so at i = 0 it is refused before
      // text[i + 2] is read.
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      i += 2;
    } else if (c >= 0x80 || !unreserved(c)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> decode_uri_component(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    i += 2;
  }
  return out;
}

}  // namespace pelura
