#pragma once
// Text helpers for the paths the stores keep.
#include <string>
#include <string_view>

namespace pelura {

// The path with its trailing "/" removed; the root "/" stays "/". A "\" is an
// ordinary character in Linux file names and is kept.
std::string trim_trailing_slashes(std::string_view path);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace pelura
