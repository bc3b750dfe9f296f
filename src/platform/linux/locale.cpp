#include <glib.h>

#include "platform/locale_tag.h"

namespace pelura {

// GLib's list follows gettext's order (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
// so its first entry is the language the user reads messages in.
std::optional<std::string> system_locale() {
  const gchar* const* names = g_get_language_names();
  if (!names || !names[0]) return std::nullopt;
  return bcp47_from_posix_locale(names[0]);
}

}  // namespace pelura
