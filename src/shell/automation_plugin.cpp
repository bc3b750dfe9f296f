#include "shell/automation_plugin.h"

#include "shell/shell_app.h"

namespace pelura::shell {

void register_automation_plugin(ShellApp& app) {
  app.register_plugin("plugin:automation|emit", [&app](BridgeRequest& r) {
    app.emit(r.args.value("target", ""), r.args.value("event", ""), r.args.value("payload", Json()));
    r.respond(CommandResult::null());
  });
  app.register_plugin("plugin:automation|bytes", [](BridgeRequest& r) {
    std::size_t size = r.args.value("size", 0u);
    ByteBuffer data(std::min<std::size_t>(size, 64u << 20));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    r.respond(CommandResult::bytes(std::move(data)));
  });
}

}  // namespace pelura::shell
