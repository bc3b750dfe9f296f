/*
 * Decides by a path's extension alone, without opening the file, whether the format table knows it
 * and whether it is RAW; the path variants extract the extension, then ask the extension variants.
 */
#include "imaging/supported_formats.h"

#include <algorithm>

#include "imaging/formats/format_table.h"

namespace pelura {

std::optional<std::string> path_extension(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // "/a.b/c" and ".png" have no extension, while "photo." has an empty one, which is still looked
  // up.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  // Bytes from 0x80 up pass unchanged, keeping UTF-8 sequences intact.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
  return ext;
}

bool is_supported_extension(std::string_view lower_ext) { return format_for_extension(lower_ext) != nullptr; }

bool is_raw_extension(std::string_view lower_ext) {
  const ImageFormat* format = format_for_extension(lower_ext);
  return format && format->name == "raw";
}

bool has_supported_extension(std::string_view path) {
  auto ext = path_extension(path);
  return ext && is_supported_extension(*ext);
}

bool has_raw_extension(std::string_view path) {
  auto ext = path_extension(path);
  return ext && is_raw_extension(*ext);
}

}  // namespace pelura
