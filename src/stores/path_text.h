#pragma once
// Text helpers for the paths the stores keep.
#include <string>
#include <string_view>

namespace pelura {

// The path with its trailing "/" removed; the root "/" stays "/". A "\" is an
// ordinary character in Linux file names and is kept.
std::string trim_trailing_slashes(std::string_view path);

}  // namespace pelura
