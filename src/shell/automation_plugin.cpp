#include "shell/automation_plugin.h"

#include <algorithm>

#include "shell/shell_app.h"

namespace pelura::shell {

void register_automation_plugin(ShellApp& app) {
  app.register_plugin("plugin:automation|emit", [&app](CommandRequest& r) {
    app.emit(r.args.value("target", ""), r.args.value("event", ""), r.args.value("payload", Json()));
    r.respond(CommandResult::null());
  });
  // The last answer is kept, so a repeated request is served as a cache hit
  // would be: the same immutable buffer, nothing made or copied again.
  app.register_plugin("plugin:automation|bytes", [](CommandRequest& r) {
    static SharedBytes last;
    std::size_t size = std::min<std::size_t>(r.args.value("size", 0u), 64u << 20);
    if (!last || last->size() != size) {
      ByteBuffer data(size);
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
      last = std::make_shared<const ByteBuffer>(std::move(data));
    }
    r.respond(CommandResult::bytes(last));
  });
}

}  // namespace pelura::shell
