#pragma once
// UTF-8 repair for text that came from files or libraries.
#include <string>
#include <string_view>

namespace pelura {

// The text with every byte that does not start a well-formed UTF-8 sequence
// (overlong forms, surrogates and values past U+10FFFF included) replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string lossy_utf8(std::string_view text);

}  // namespace pelura
