#pragma once
// Lists the supported image files of a folder, depth first, in the order the
// operating system enumerates them.
#include <string>
#include <vector>

#include "core/result.h"

namespace pelura {

// The folder text with "/" and the name appended; no "/" is added when the
// folder already ends with one.
std::string join_folder_path(const std::string& folder, const std::string& name);

// Walks `folder` and appends the paths it keeps to `list`. Fails with the
// first error's text (opening a folder, reading an entry); entries whose
// metadata can't be read are skipped. `list` may hold a partial walk after a
// failure.
Status collect_image_files(const std::string& folder, bool recursive, std::vector<std::string>& list);

// The whole listing: never a partial list.
Result<std::vector<std::string>> list_image_files_blocking(const std::string& directory, bool recursive);

}  // namespace pelura
