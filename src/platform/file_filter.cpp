/*
 * Turns bare extensions into glob patterns, one for each input and in the same order.
 */
#include "platform/file_filter.h"

#include <cctype>

namespace pelura {

std::string case_insensitive_glob(const std::string& extension) {
  std::string glob = "*.";
  for (unsigned char c : extension) {
    // Bytes of a UTF-8 sequence are left out of this branch and copied as they are, since a class
    // matches one character, not part of one.
    if (c < 0x80 && std::isalpha(c)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(c));
      glob += static_cast<char>(std::toupper(c));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Inside brackets a star stands for itself: "a*" gives "*.[aA][*]".
      glob += '[';
      glob += static_cast<char>(c);
      glob += ']';
    } else {
      glob += static_cast<char>(c);
    }
  }
  return glob;
}

std::vector<std::string> filter_globs(const std::vector<std::string>& extensions) {
  std::vector<std::string> globs;
  globs.reserve(extensions.size());
  for (const auto& e : extensions) globs.push_back(case_insensitive_glob(e));
  return globs;
}

}  // namespace pelura
