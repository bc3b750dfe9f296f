/*
 * Creates the GTK and GIO implementations and installs them, after which clipboard() and opener()
 * no longer return null.
 */
#include "platform/linux/services.h"

#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/opener.h"

namespace pelura {

void install_linux_services() {
  install_clipboard(std::make_shared<GtkClipboard>());
  install_opener(std::make_shared<GioOpener>());
}

}  // namespace pelura
