#pragma once
// The page's path service: lexical forms only, nothing is read from disk.
#include <optional>
#include <string>

namespace pelura {

// "." and ".." segments resolved, repeated and trailing "/" removed, so two
// spellings of one path compare equal. Empty gives ".".
std::string normalize_path(const std::string& path);

// The folder holding the path's last component ("/a/b/" gives "/a", "b" gives
// "."); none for "/" and "", which have no parent.
std::optional<std::string> parent_path(const std::string& path);

}  // namespace pelura
