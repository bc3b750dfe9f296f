#pragma once
#include <optional>
#include <string>

namespace pelura {

// A POSIX locale name ("zh_TW.UTF-8", "sr_RS@latin") as a BCP-47 tag
// ("zh-TW", "sr-Latn-RS"). None for "C", "POSIX" and empty or malformed names.
std::optional<std::string> bcp47_from_posix_locale(const std::string& name);

// The user's message locale as a BCP-47 tag; none when it is unset or "C".
std::optional<std::string> system_locale();

}  // namespace pelura
