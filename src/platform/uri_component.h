#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pelura {

// Every byte for which `keep` is false as %XX (upper-case hex); `keep` sees
// only ASCII bytes, so every other byte is always escaped.
std::string percent_encode(std::string_view text, bool (*keep)(unsigned char));

// Every byte except ASCII letters, digits and - _ . ! ~ * ' ( ) as %XX.
std::string encode_uri_component(const std::string& text);

// True when `text` is already in that form (only unreserved bytes and
// well-formed %XX escapes), so it can't add query keys to a URL.
bool is_uri_component(const std::string& text);

// `text` with its %XX escapes decoded; none when an escape is malformed or
// decodes to NUL.
std::optional<std::string> decode_uri_component(const std::string& text);

}  // namespace pelura
