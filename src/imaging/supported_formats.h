#pragma once
// The supported file extensions and the extension rule of a path.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelura {

inline constexpr std::array<std::string_view, 38> SUPPORTED_EXTENSIONS = {
    "jpg", "jpeg", "png", "gif", "webp", "bmp", "svg", "tif", "tiff", "ico", "icns", "heic", "psd", "ai",
    "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "kdc", "mef", "mos", "mrw", "nef", "nrw",
    "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

inline constexpr std::array<std::string_view, 24> RAW_EXTENSIONS = {
    "3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "kdc", "mef", "mos", "mrw",
    "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

// The text after the last "." of the last path component, in lower case;
// none when there is no "." or the component's only "." is its first character.
std::optional<std::string> path_extension(std::string_view path);

bool is_supported_extension(std::string_view lower_ext);
bool is_raw_extension(std::string_view lower_ext);

// The extension rule: the path's extension is one of SUPPORTED_EXTENSIONS.
bool has_supported_extension(std::string_view path);

}  // namespace pelura
