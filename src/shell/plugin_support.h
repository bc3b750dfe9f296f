#pragma once
// Shared by the plugin files: arguments taken in the bridge's own words, and
// the window a request came from.
#include <functional>
#include <stdexcept>

#include "core/command_args.h"
#include "shell/shell_app.h"

namespace pelura::shell {

// Runs `body` with the request's arguments. An argument error is thrown on
// to the scheme handler, which answers the request with its text.
inline PluginHandler with_args(const char* command, std::function<void(CommandRequest&, const CommandArgs&)> body) {
  return [command, body = std::move(body)](CommandRequest& request) {
    CommandArgs args(request.args, command);
    body(request, args);
  };
}

// The window whose page made the request; the scheme handler refuses calls
// from pages in none of them.
inline ShellWindow& calling_window(const ShellApp& app, const CommandRequest& request) {
  ShellWindow* window = app.find_window(request.window_label);
  if (!window) throw std::runtime_error("window not found: " + request.window_label);
  return *window;
}

void register_dialog_plugin(ShellApp& app);
void register_opener_plugin(ShellApp& app);
void register_os_plugin(ShellApp& app);
void register_path_plugin(ShellApp& app);
void register_window_plugin(ShellApp& app);
void install_drag_drop(ShellApp& app);

}  // namespace pelura::shell
