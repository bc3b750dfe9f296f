#pragma once
// text/uri-list (RFC 2483) as dropped or copied by file managers.
#include <string>
#include <vector>

namespace pelura {

// The local paths of the list's file: URIs, percent-escapes decoded, in list
// order. Comments, other schemes and files on other hosts are skipped.
std::vector<std::string> paths_from_uri_list(const std::string& text);

// "file://" plus the path with every byte outside the unreserved set and "/"
// percent-escaped. `absolute_path` must start with "/".
std::string file_uri_from_path(const std::string& absolute_path);

}  // namespace pelura
