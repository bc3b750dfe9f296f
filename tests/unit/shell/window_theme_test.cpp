/*
 * Checks that the native window chooses the theme and background the page would, and which
 * addresses count as page documents. The background constants are compared with the `--app-bg`
 * values read from the style sheet in the source tree, so a change on one side alone fails. The
 * GTK test changes GTK_THEME for the whole process and puts it back at its end.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/app_configuration.h"
#include "shell/navigation_policy.h"
#include "shell/window_theme.h"

using namespace pelura;
using namespace pelura::shell;

namespace {

// The value of `--app-bg` in the style sheet's block that starts with `selector`.
std::string page_style_background(const std::string& selector) {
  std::ifstream in(std::string(PELURA_SOURCE_DIR) + "/ui/src/styles/main.css");
  std::stringstream text;
  text << in.rdbuf();
  std::string css = text.str();
  // The " {" makes the selector match in full; without it `:root` could also find
  // `:root[data-theme='light']`.
  auto block = css.find(selector + " {");
  if (block == std::string::npos) return "";
  auto end = css.find('}', block);
  auto key = css.find("--app-bg:", block);
  // The search for the key does not stop at the end of the block, so a hit past the closing brace
  // belongs to a later rule and counts as missing.
  if (key == std::string::npos || key > end) return "";
  // 9 is the length of `--app-bg:`; the value runs from the first non-space after it to the
  // semicolon.
  auto start = css.find_first_not_of(' ', key + 9);
  return css.substr(start, css.find(';', start) - start);
}

}  // namespace

// Only `system` asks the desktop. Any other preference is passed through as it is, even `sepia` or
// an empty one, and whatever is not `light` gets the dark background.
TEST(WindowTheme, ResolvesPreferencesAsThePageDoes) {
  struct Case {
    const char* preference;
    bool desktop_dark;
    const char* applied;
    const char* background;
  } cases[] = {
      {"system", true, "dark", kDarkBackground},  {"system", false, "light", kLightBackground},
      {"light", true, "light", kLightBackground}, {"dark", false, "dark", kDarkBackground},
      {"sepia", false, "sepia", kDarkBackground}, {"", false, "", kDarkBackground},
  };
  for (const auto& c : cases) {
    std::string applied = resolve_window_theme(c.preference, c.desktop_dark);
    EXPECT_EQ(applied, c.applied) << c.preference;
    EXPECT_STREQ(page_background(applied), c.background) << c.preference;
  }
}

TEST(WindowTheme, BackgroundsAreThePageStyleSheets) {
  EXPECT_EQ(page_style_background(":root"), kDarkBackground);
  EXPECT_EQ(page_style_background(":root[data-theme='light']"), kLightBackground);
}

TEST(WindowTheme, GtkThemeVariantCountsAsDarkPreference) {
  const char* saved = g_getenv("GTK_THEME");
  // Copied because g_setenv may invalidate the pointer that g_getenv returned.
  std::string keep = saved ? saved : "";
  g_setenv("GTK_THEME", "Adwaita:dark", TRUE);
  EXPECT_TRUE(desktop_prefers_dark());
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  EXPECT_FALSE(desktop_prefers_dark());
  // A variable that was unset before must be removed again, since an empty value is not the same
  // as none.
  if (saved) g_setenv("GTK_THEME", keep.c_str(), TRUE);
  else g_unsetenv("GTK_THEME");
}

// The query and the fragment are left out of the comparison, and the rest must name a document
// exactly. The bare origin is not one, although judge_navigation allows it.
TEST(NavigationPolicy, OnlyThePageDocumentsAreNavigable) {
  AppConfiguration config = build_app_context();
  struct Case {
    const char* uri;
    bool document;
  } cases[] = {
      {"pelura://localhost/index.html", true},
      {"pelura://localhost/index.html?openPath=%2Fa&openIsDir=false", true},
      {"pelura://localhost/index.html#top", true},
      {"pelura://localhost", false},
      {"pelura://localhost/", false},
      {"pelura://localhost/nope.html", false},
      {"pelura://localhost/__ipc/get_settings", false},
      {"pelura://localhost/favicon.ico", false},
      {"pelura://localhost/INDEX.HTML", false},
      {"https://example.org/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_document(config, c.uri), c.document) << c.uri;
}
