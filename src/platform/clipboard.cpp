#include "platform/clipboard.h"

#include <filesystem>
#include <mutex>

#include "platform/uri_list.h"

namespace pelura {
namespace {

std::mutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;

}  // namespace

FileClipboardForms file_clipboard_forms(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    if (!ec) absolute = p.string();
  }
  std::string uri = file_uri_from_path(absolute);
  return {uri + "\r\n", "copy\n" + uri, absolute};
}

void install_clipboard(std::shared_ptr<Clipboard> c) {
  std::lock_guard lock(g_mutex);
  g_clipboard = std::move(c);
}

std::shared_ptr<Clipboard> clipboard() {
  std::lock_guard lock(g_mutex);
  return g_clipboard;
}

}  // namespace pelura
