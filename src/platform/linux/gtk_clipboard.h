#pragma once
#include "platform/clipboard.h"

namespace pelura {

// The CLIPBOARD selection through GTK. The data stays with this process,
// which answers pastes until something else takes the clipboard.
class GtkClipboard : public Clipboard {
 public:
  std::optional<std::string> set_file(const FileClipboardForms& forms) override;
  std::optional<std::string> set_text(const std::string& text) override;
};

}  // namespace pelura
