#pragma once
// The application data folder: $XDG_DATA_HOME (or ~/.local/share) joined
// with the application identifier.
#include <filesystem>
#include <optional>
#include <string>

namespace pelura {

// The user's data folder, or none when neither XDG_DATA_HOME nor HOME is set.
std::optional<std::filesystem::path> user_data_dir();

// Set once at start-up from the configuration's identifier.
void set_app_identifier(const std::string& identifier);
const std::string& app_identifier();

// user_data_dir() / identifier; none when the user data folder is unknown.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace pelura
