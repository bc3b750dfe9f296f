/*
 * Cuts slashes from the right but stops at one character, so "//" becomes "/" and an empty path
 * stays empty.
 */
#include "stores/path_text.h"

namespace pelura {

std::string trim_trailing_slashes(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return std::string(path.substr(0, end));
}

}  // namespace pelura
