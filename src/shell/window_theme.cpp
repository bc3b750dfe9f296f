/*
 * Chooses the background a window shows ahead of its page and paints it on the layers that can be
 * seen first. The theme from resolve_window_theme is what page_background takes, and the colour
 * text that returns can go straight to paint_window_background. No state is kept between calls.
 */
#include "shell/window_theme.h"

#include <string_view>

namespace pelura::shell {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string resolve_window_theme(const std::string& preference, bool desktop_dark) {
  if (preference == "system") return desktop_dark ? "dark" : "light";
  return preference;
}

const char* page_background(const std::string& applied_theme) {
  // Tests for "light" alone, so an unknown theme such as "sepia" gets the dark colour.
  return applied_theme == "light" ? kLightBackground : kDarkBackground;
}

bool desktop_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    bool dark_name = theme_name && (ends_with(theme_name, "-dark") || ends_with(theme_name, "-Dark"));
    // g_object_get hands out a copy of the string, which the caller must free.
    g_free(theme_name);
    if (prefer_dark || dark_name) return true;
  }
  const char* env = g_getenv("GTK_THEME");
  // Matches a value such as "Adwaita:dark".
  return env && ends_with(env, ":dark");
}

void paint_window_background(GtkWindow* window, WebKitWebView* view, const char* colour) {
  GdkRGBA rgba;
  // Text that is no colour leaves the window untouched and never reaches the style rule below.
  if (!gdk_rgba_parse(&rgba, colour)) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = std::string("window { background-color: ") + colour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider.
  g_object_unref(css);
  // Until GTK's first draw the X server fills the window with the window's
  // own background, which is otherwise none and shows black.
  gtk_widget_realize(GTK_WIDGET(window));
  // The native window exists only once the widget is realized, hence the call above.
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(native, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

}  // namespace pelura::shell
