#pragma once
// Viewer and settings windows: labels, URLs and builder options.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "window/window_labels.h"

namespace pelura {

struct MainWindowSpec {
  std::string url;
  std::string label;
  std::string title;
};

inline constexpr int kMainWindowWidth = 1200;
inline constexpr int kMainWindowHeight = 700;
inline constexpr int kSettingsWindowWidth = 520;
inline constexpr int kSettingsWindowHeight = 470;
inline constexpr const char* kSettingsUrl = "index.html?settings=1";

// "index.html", or "index.html?openPath=<encoded>&openIsDir=true|false".
// `encoded_path` must already be in URI-component form.
std::string main_window_url(const std::optional<std::string>& encoded_path, bool is_directory);

// "main-<ms>", or the next free number when that label is taken.
std::string next_main_label(std::uint64_t now_ms, const std::function<bool(const std::string&)>& taken);

std::optional<std::string> create_main_window(AppHandle& app, const MainWindowSpec& window_spec);
std::optional<std::string> find_main_window(AppHandle& app);
bool has_main_window(AppHandle& app);
// `title`: the native title, in the interface language.
std::optional<std::string> create_settings_window(AppHandle& app, const std::string& title);

}  // namespace pelura
