#pragma once
// What went wrong, as far as the host tells failures apart.
#include <cstdint>

namespace pelura {

enum class ErrorKind : std::uint8_t {
  other,               // only the underlying system's or library's words say
  not_found,           // the path or a folder on it is not there
  permission_denied,   // the system refused access
  no_extension,        // the path has no extension to tell the format by
  unsupported_format,  // the extension or the bytes name no format the viewer reads
  too_large,           // a file, image, text or listing over its limit
  changed_while_read,  // the file changed while it was read
  not_decodable,       // the image's size, thumbnail or preview could not be made
  invalid_text,        // a text that is not UTF-8
  no_data_folder,      // the data folder is not known
  not_supported,       // the system does not offer the operation
  not_cache_folder,    // a path outside the thumbnail cache
  unknown,             // an exception without a text
};

}  // namespace pelura
