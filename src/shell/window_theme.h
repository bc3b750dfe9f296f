#pragma once
// The colour a new window paints before its page does: the page's own
// background for the theme the page is about to apply, so the window shows
// no other colour on the way to its content.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace pelura::shell {

// The page's --app-bg for each theme (ui/src/styles/main.css).
inline constexpr const char* kDarkBackground = "#20262d";
inline constexpr const char* kLightBackground = "#f5f7fa";

// The theme the page applies for a stored preference: "system" follows the
// desktop, any other text stays as it is (the page's style sheet then shows
// its dark set for anything but "light").
std::string resolve_window_theme(const std::string& preference, bool desktop_dark);

// The background the page paints under an applied theme.
const char* page_background(const std::string& applied_theme);

// The desktop's dark preference as the web view reports it to the page's
// prefers-color-scheme: GTK's prefer-dark setting, a "-dark" theme name, or
// GTK_THEME naming a ":dark" variant.
bool desktop_prefers_dark();

// Paints the window and its web view in `colour` (a CSS colour) until the
// page draws; realizes the window, whose X window shows the colour from its
// first frame, before GTK has drawn.
void paint_window_background(GtkWindow* window, WebKitWebView* view, const char* colour);

}  // namespace pelura::shell
