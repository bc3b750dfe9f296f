#pragma once
// The script each window's page runs first (page_start.js, embedded at build
// time): the window's label and platform, the start-up trace switch, the theme.
#include <string>

namespace pelura::shell {

// `theme` is the applied theme; anything but "light" or "dark" sets none.
std::string page_start_script(const std::string& label, bool startup_trace, const std::string& theme);

}  // namespace pelura::shell
