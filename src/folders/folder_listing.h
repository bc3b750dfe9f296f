#pragma once
// Lists the image files of a folder, depth first, in the order the operating
// system enumerates them. Which names are images is the caller's rule.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/host_texts.h"

namespace pelura {

// The folder text with "/" and the name appended; no "/" is added when the
// folder already ends with one.
std::string join_folder_path(const std::string& folder, const std::string& name);

// The longest listing answered; a longer one fails with listing_too_long_text.
inline constexpr std::size_t MAX_LISTED_PATHS = 1000000;

// True for the name of a file that is listed (the viewer passes
// has_supported_extension).
using ImageNameRule = bool (*)(std::string_view name);

// Walks `folder` and appends the paths of the files `is_image` keeps to
// `list`. Links to folders are followed, but each real folder (device, inode)
// is entered at most once per walk, so neither loops nor links that fan out
// multiply it. Fails with
// the first error's text (opening a folder, reading an entry) and once `list`
// would hold more than `max_paths`; entries whose metadata can't be read are
// skipped. `list` may hold a partial walk after a failure.
Status collect_image_files(const std::string& folder, bool recursive, ImageNameRule is_image,
                           std::vector<std::string>& list, std::size_t max_paths = MAX_LISTED_PATHS);

// The whole listing: never a partial list.
Result<std::vector<std::string>> list_image_files_blocking(const std::string& directory, bool recursive,
                                                           ImageNameRule is_image,
                                                           std::size_t max_paths = MAX_LISTED_PATHS);

}  // namespace pelura
