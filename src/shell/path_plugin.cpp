/*
 * Serves two path operations to the page. Both go through with_args, so a bad argument throws out
 * of the handler before any answer is given.
 */
#include "platform/path_forms.h"
#include "shell/plugin_support.h"

namespace pelura::shell {

void register_path_plugin(ShellApp& app) {
  app.register_plugin("plugin:path|normalize",
                      with_args("normalize", [](CommandRequest& request, const CommandArgs& args) {
                        request.respond(CommandResult::json(normalize_path(args.string("path"))));
                      }));
  app.register_plugin("plugin:path|dirname", with_args("dirname", [](CommandRequest& request, const CommandArgs& args) {
                        auto parent = parent_path(args.string("path"));
                        // A path with no parent is answered as an error and not as a null result,
                        // so callers must handle failure.
                        if (!parent) return request.respond(CommandResult::error("Path doesn't have a parent"));
                        request.respond(CommandResult::json(*parent));
                      }));
}

}  // namespace pelura::shell
