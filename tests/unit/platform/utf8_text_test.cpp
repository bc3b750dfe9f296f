#include <gtest/gtest.h>

#include <string>

#include "platform/utf8_text.h"

using namespace pelura;

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"", true},
      {"a\0b"s, true},  // NUL is ASCII
      {"caf\xc3\xa9", true},
      {"\xe4\xb8\xad\xe6\x96\x87", true},
      {"\xf0\x9f\x98\x80", true},
      {"/照片/é/😀", true},
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"\xee\x80\x80", true},      // U+E000, just past the surrogates
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong, 2 bytes
      {"\xe0\x9f\xbf", false},      // overlong, 3 bytes
      {"\xf0\x8f\xbf\xbf", false},  // overlong, 4 bytes
      {"\xed\xa0\x80", false},      // surrogate
      {"\xed\xbf\xbf", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // > U+10FFFF
      {"\xf5\x80\x80\x80", false},  // > U+10FFFF
      {"\xe4\xb8", false},          // cut short
      {"\xf0\x9f\x98", false},      // cut short
      {"a\x80", false},             // stray continuation byte
      {"\xc3(", false},             // continuation byte missing
      // Every continuation byte of longer sequences is checked, low and high.
      {"\xe4(\xad", false},
      {"\xe4\xb8(", false},
      {"\xe4\xb8\xc0", false},
      {"\xf0\x9f(\x80", false},
      {"\xf0\x9f\x98(", false},
      {"\xf0\x9f\x98\xc0", false},
      {"\xf0\x9f\xc0\x80", false},
      {"\xef\xbf\xbf", true},      // U+FFFF: every continuation byte at the top
      {"\xf1\x80\x80\x80", true},  // U+40000: every continuation byte at the bottom
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Repair, ReplacesEachByteThatStartsNoSequence) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"照片 ok", "照片 ok"},
      {"bad \xc3(name", "bad \xef\xbf\xbd(name"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate: every byte
      {"\xc0\xaf!", "\xef\xbf\xbd\xef\xbf\xbd!"},
      {"\xf0\x9f\x98", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80\xff", "\xf0\x9f\x98\x80\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.in))) << c.in;
  }
}
