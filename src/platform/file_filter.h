#pragma once
// File-name patterns for the open dialog's filters.
#include <string>
#include <vector>

namespace pelura {

// "*.[jJ][pP][gG]" for "jpg": a glob that matches the extension in any letter
// case, since dialog globs are case-sensitive. Glob metacharacters in the
// extension are escaped.
std::string case_insensitive_glob(const std::string& extension);

std::vector<std::string> filter_globs(const std::vector<std::string>& extensions);

}  // namespace pelura
