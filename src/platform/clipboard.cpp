/*
 * Builds the three texts offered for a copied file and holds the process's one clipboard, which
 * callers fetch as a shared pointer.
 */
#include "platform/clipboard.h"

#include <filesystem>

#include "platform/installed_service.h"
#include "platform/uri_list.h"

namespace pelura {
namespace {

InstalledService<Clipboard> g_clipboard;

}  // namespace

FileClipboardForms file_clipboard_forms(const std::string& path) {
  std::string absolute = path;
  // An empty path takes this branch too. If the lookup fails, the path goes on as given.
  if (absolute.empty() || absolute[0] != '/') {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    if (!ec) absolute = p.string();
  }
  std::string uri = file_uri_from_path(absolute);
  return {uri + "\r\n", "copy\n" + uri, absolute};
}

void install_clipboard(std::shared_ptr<Clipboard> c) { g_clipboard.install(std::move(c)); }

std::shared_ptr<Clipboard> clipboard() { return g_clipboard.get(); }

}  // namespace pelura
