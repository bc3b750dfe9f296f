#pragma once
// The extension rule of a path; the extensions are those of the format
// table (imaging/formats/format_table.h).
#include <optional>
#include <string>
#include <string_view>

namespace pelura {

// The text after the last "." of the last path component, in lower case;
// none when there is no "." or the component's only "." is its first character.
std::optional<std::string> path_extension(std::string_view path);

bool is_supported_extension(std::string_view lower_ext);
bool is_raw_extension(std::string_view lower_ext);

// The extension rule: the path's extension is one of the format table's.
bool has_supported_extension(std::string_view path);
// The path's extension is one of the camera RAW formats'.
bool has_raw_extension(std::string_view path);

}  // namespace pelura
