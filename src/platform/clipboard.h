#pragma once
// The desktop clipboard. The owner keeps serving what it put there, so the
// process must stay up for a paste to work.
#include <memory>
#include <optional>
#include <string>

namespace pelura {

// What a file copy offers, in the forms file managers paste.
struct FileClipboardForms {
  std::string uri_list;            // text/uri-list: "file:///a/b.jpg\r\n"
  std::string gnome_copied_files;  // x-special/gnome-copied-files: "copy\nfile:///a/b.jpg"
  std::string text;                // the absolute path
};

// A relative path is taken against the current folder.
FileClipboardForms file_clipboard_forms(const std::string& path);

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Main thread. None on success, else the reason.
  virtual std::optional<std::string> set_file(const FileClipboardForms& forms) = 0;
  virtual std::optional<std::string> set_text(const std::string& text) = 0;
};

// Installed once at start-up; null until then.
void install_clipboard(std::shared_ptr<Clipboard> clipboard);
std::shared_ptr<Clipboard> clipboard();

}  // namespace pelura
