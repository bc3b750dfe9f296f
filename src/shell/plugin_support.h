#pragma once
// Shared by the plugin files: argument errors in the bridge's own words.
#include <exception>
#include <functional>

#include "core/command_args.h"
#include "shell/shell_app.h"

namespace pelura::shell {

// Runs `body` with the request's arguments; an argument error answers the
// request with its text instead.
inline PluginHandler with_args(const char* command, std::function<void(BridgeRequest&, const CommandArgs&)> body) {
  return [command, body = std::move(body)](BridgeRequest& request) {
    CommandArgs args(request.args, command);
    try {
      body(request, args);
    } catch (const InvalidArgs& e) {
      request.respond(CommandResult::error(e.what()));
    }
  };
}

void register_dialog_plugin(ShellApp& app);
void register_opener_plugin(ShellApp& app);
void register_os_plugin(ShellApp& app);
void register_path_plugin(ShellApp& app);
void register_window_plugin(ShellApp& app);
void install_drag_drop(ShellApp& app);

}  // namespace pelura::shell
