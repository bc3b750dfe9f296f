#pragma once
#include <string>

namespace pelura {

// True when the path, links followed, is a folder. Errors give false.
bool is_folder(const std::string& path);

}  // namespace pelura
