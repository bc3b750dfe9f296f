/*
 * Answers the page's question for the locale with the tag that system_locale() finds, or with a
 * default-constructed Json when there is none.
 */
#include "platform/locale_tag.h"
#include "shell/plugin_support.h"

namespace pelura::shell {

void register_os_plugin(ShellApp& app) {
  app.register_plugin("plugin:os|locale", [](CommandRequest& request) {
    auto tag = system_locale();
    request.respond(CommandResult::json(tag ? Json(*tag) : Json()));
  });
}

}  // namespace pelura::shell
