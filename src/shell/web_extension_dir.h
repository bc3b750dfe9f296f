#pragma once
// Where the web process finds our extension (see web_extension/).
#include <filesystem>
#include <optional>

namespace pelura::shell {

// The folder holding the extension: beside the executable in a build tree,
// else where it is installed; none when neither has it.
std::optional<std::filesystem::path> web_extension_dir();

}  // namespace pelura::shell
