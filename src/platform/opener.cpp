#include "platform/opener.h"

#include <cctype>
#include <mutex>

namespace pelura {
namespace {

std::mutex g_mutex;
std::shared_ptr<Opener> g_opener;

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

void install_opener(std::shared_ptr<Opener> o) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(o);
}

std::shared_ptr<Opener> opener() {
  std::lock_guard lock(g_mutex);
  return g_opener;
}

}  // namespace pelura
