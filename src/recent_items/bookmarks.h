#pragma once
#include <string>

namespace pelura {

// Consults bookmarks.json for the path (or the folder of a file path). Only
// writes a diagnostic line; never changes any result.
void activate_bookmark_for_path(const std::string& path);

}  // namespace pelura
