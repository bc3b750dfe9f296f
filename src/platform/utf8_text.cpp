/*
 * Walks text one UTF-8 sequence at a time. Both public functions rely on sequence_length:
 * is_valid_utf8 stops at its first 0, while lossy_utf8 writes a replacement there and goes on.
 */
#include "platform/utf8_text.h"

namespace pelura {
namespace {

// The length of the well-formed sequence that starts at text[i], or 0 when
// none does.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 could only start overlong forms, so they end in the last branch, as do
  // continuation bytes without a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // Checked before any later byte is read, as the text may end inside a sequence.
  if (text.size() - i < len) return 0;
  const auto c1 = static_cast<unsigned char>(text[i + 1]);
  if (c1 < lo || c1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    const auto ck = static_cast<unsigned char>(text[i + k]);
    if (ck < 0x80 || ck > 0xBF) return 0;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t len = sequence_length(text, i)) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xef\xbf\xbd";
      // Skips one byte only, so good text after a broken sequence survives: E2 82 41 becomes two
      // replacements, then "A".
      ++i;
    }
  }
  return out;
}

}  // namespace pelura
