/*
 * Holds the process's one opener and tests a URL's scheme against a short fixed list.
 */
#include "platform/opener.h"

#include <cctype>

#include "platform/installed_service.h"

namespace pelura {
namespace {

InstalledService<Opener> g_opener;

// Only s is lowered, so prefix must be given in lower case. A string shorter than the prefix does
// not match.
bool has_prefix_ci(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool is_openable_url(const std::string& url) {
  return has_prefix_ci(url, "mailto:") || has_prefix_ci(url, "tel:") || has_prefix_ci(url, "http://") ||
         has_prefix_ci(url, "https://");
}

void install_opener(std::shared_ptr<Opener> o) { g_opener.install(std::move(o)); }

std::shared_ptr<Opener> opener() { return g_opener.get(); }

}  // namespace pelura
