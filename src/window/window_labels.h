#pragma once
// Window labels, all made by the host: "main" for the first viewer window,
// "main-<n>" for later ones, "settings" for the settings window.
#include <string>

namespace pelura {

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kMainLabelPrefix = "main-";
inline constexpr const char* kSettingsLabel = "settings";

// A label a window may carry: 1 to 64 letters, digits, '-' and '_', so it
// is safe to place in script text.
bool is_valid_label(const std::string& label);

// Labels whose pages may call the host: "main", "main-*", "settings".
bool is_granted_label(const std::string& label);

// A viewer window's label: anything starting with "main".
bool is_viewer_label(const std::string& label);

}  // namespace pelura
