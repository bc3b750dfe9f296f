/*
 * Builds the URLs, labels and options for the viewer and settings windows and passes the options
 * to AppHandle. The URL and label helpers touch no window, so their results can fill a
 * MainWindowSpec before create_main_window is called. Nothing is remembered here: a lookup reads
 * the app's current labels afresh.
 */
#include "window/main_window.h"

namespace pelura {

std::string main_window_url(const std::optional<std::string>& encoded_path, bool is_directory) {
  if (!encoded_path) return "index.html";
  return "index.html?openPath=" + *encoded_path + "&openIsDir=" + (is_directory ? "true" : "false");
}

std::string next_main_label(std::uint64_t now_ms, const std::function<bool(const std::string&)>& taken) {
  // With now_ms 1000 and "main-1000" taken, the next try is "main-1001". The loop has no bound, so
  // `taken` must turn false for some number.
  for (std::uint64_t n = now_ms;; ++n) {
    std::string label = kMainLabelPrefix + std::to_string(n);
    if (!taken(label)) return label;
  }
}

std::optional<std::string> create_main_window(AppHandle& app, const MainWindowSpec& window_spec) {
  WindowOptions o;
  o.label = window_spec.label;
  o.url = window_spec.url;
  o.title = window_spec.title;
  o.width = kMainWindowWidth;
  o.height = kMainWindowHeight;
  return app.create_window(o);
}

std::optional<std::string> find_main_window(AppHandle& app) {
  // The first match in the app's own order wins. "settings" lacks the viewer prefix, so the
  // settings window is passed over.
  for (const auto& label : app.window_labels())
    if (is_viewer_label(label)) return label;
  return std::nullopt;
}

bool has_main_window(AppHandle& app) { return find_main_window(app).has_value(); }

std::optional<std::string> create_settings_window(AppHandle& app, const std::string& title) {
  WindowOptions o;
  o.label = kSettingsLabel;
  o.url = kSettingsUrl;
  o.title = title;
  o.width = kSettingsWindowWidth;
  o.height = kSettingsWindowHeight;
  return app.create_window(o);
}

}  // namespace pelura
