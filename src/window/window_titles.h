#pragma once
// The settings window's native title in the interface language.
#include <optional>
#include <string>
#include <string_view>

namespace pelura {

// The interface language the page will show: the stored one, else the one
// the system locale (a BCP-47 tag) picks by the page's prefix rules, else "en".
std::string interface_language(std::string_view stored, const std::optional<std::string>& system_locale);

// The translated "Settings"; English for a language without a table.
const char* settings_window_title(std::string_view language);

}  // namespace pelura
