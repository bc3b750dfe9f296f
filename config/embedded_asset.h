#pragma once
#include <cstddef>

namespace pelura {

// One file of the page, stored as a brotli stream.
struct EmbeddedAsset {
  const char* key;   // absolute path on the page's origin, e.g. "/index.html"
  const char* mime;  // Content-Type to serve it with
  const unsigned char* data;
  std::size_t size;  // compressed size
};

}  // namespace pelura
