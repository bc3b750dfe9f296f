/*
 * Picks the interface language from a stored choice or the system locale, then finds the settings
 * title for a language code. Both steps scan small fixed tables and fall back to English.
 */
#include "window/window_titles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace pelura {

std::string interface_language(std::string_view stored, const std::optional<std::string>& system_locale) {
  // A stored language wins and is returned unchanged, without a look at the table.
  if (!stored.empty()) return std::string(stored);
  if (!system_locale) return "en";
  std::string tag = *system_locale;
  // Lower case lets "zh-Hant-HK" match "zh-hant" and give "zh-TW". A bare "zh" matches no prefix
  // and ends as "en".
  std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
  // First match wins; plain text prefixes, as the page tests them.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> prefixes{{
      {"zh-hant", "zh-TW"},
      {"zh-tw", "zh-TW"},
      {"zh-hans", "zh-CN"},
      {"zh-cn", "zh-CN"},
      {"de", "de"},
      {"fr", "fr"},
      {"it", "it"},
      {"ja", "ja"},
      {"ko", "ko"},
      {"ru", "ru"},
  }};
  for (auto [prefix, code] : prefixes)
    if (std::string_view(tag).substr(0, prefix.size()) == prefix) return std::string(code);
  return "en";
}

const char* settings_window_title(std::string_view language) {
  // The page's "settings.title" in each of its nine tables.
  static constexpr std::array<std::pair<std::string_view, const char*>, 9> titles{{
      {"de", "Einstellungen"},
      {"en", "Settings"},
      {"fr", "Paramètres"},
      {"it", "Impostazioni"},
      {"ja", "設定"},
      {"ko", "설정"},
      {"ru", "Настройки"},
      {"zh-CN", "设置"},
      {"zh-TW", "設定"},
  }};
  // The match is exact, case included, so "zh-cn" gets the English title.
  for (auto [code, title] : titles)
    if (code == language) return title;
  return "Settings";
}

}  // namespace pelura
