/*
 * Connects the built-in page operations and drag and drop to the app by running each registration
 * function once.
 */
#include "shell/plugins.h"

#include "shell/plugin_support.h"

namespace pelura::shell {

void register_builtin_plugins(ShellApp& app) {
  register_opener_plugin(app);
  register_dialog_plugin(app);
  register_os_plugin(app);
  register_path_plugin(app);
  register_window_plugin(app);
  install_drag_drop(app);
}

}  // namespace pelura::shell
