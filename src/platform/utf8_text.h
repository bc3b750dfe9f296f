#pragma once
// UTF-8 checks and repair for text that came from files, paths or libraries.
#include <string>
#include <string_view>

namespace pelura {

// Well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or
// cut-short sequences. NUL and other ASCII control bytes are accepted.
bool is_valid_utf8(std::string_view text);

// The text with every byte that does not start a well-formed UTF-8 sequence
// (overlong forms, surrogates and values past U+10FFFF included) replaced by
// U+FFFD; well-formed text comes back unchanged.
std::string lossy_utf8(std::string_view text);

}  // namespace pelura
