#pragma once
#include <string>

namespace pelura {

// Every byte except ASCII letters, digits and - _ . ! ~ * ' ( ) as %XX.
std::string encode_uri_component(const std::string& text);

// True when `text` is already in that form (only unreserved bytes and
// well-formed %XX escapes), so it can't add query keys to a URL.
bool is_uri_component(const std::string& text);

}  // namespace pelura
