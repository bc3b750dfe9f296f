#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace pelura::shell {

// Decompresses one brotli stream; none when it is malformed.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size);

}  // namespace pelura::shell
