/*
 * Registers two commands that hand a URL or a path to the desktop's opener. Both answer null on
 * success and an error text when no opener exists or the opener reports a failure. Opening a URL
 * is answered within the handler, revealing a path from a callback.
 */
#include "platform/opener.h"
#include "shell/plugin_support.h"

namespace pelura::shell {
namespace {

CommandResult no_opener() { return CommandResult::error("no opener is available"); }

// A single path, or a list whose first entry is revealed.
std::string path_to_reveal(const CommandArgs& checked) {
  const Json& value = checked.required("path");
  if (value.is_string()) return value.get<std::string>();
  // Later entries are ignored: ["/a", "/b"] reveals /a. An empty list, or one that starts with a
  // non-string, fails below.
  if (value.is_array() && !value.empty() && value[0].is_string()) return value[0].get<std::string>();
  checked.fail("path", json_type_mismatch(value, "a path or a list of paths"));
}

}  // namespace

void register_opener_plugin(ShellApp& app) {
  app.register_plugin("plugin:opener|open_url",
                      with_args("open_url", [](CommandRequest& request, const CommandArgs& args) {
                        std::string url = args.string("url");
                        // The page may only send the user to the web, mail or phone.
                        if (!is_openable_url(url))
                          return request.respond(CommandResult::error("Not allowed to open url " + url));
                        auto shell = opener();
                        if (!shell) return request.respond(no_opener());
                        // Gives an error text on failure and an empty optional on success.
                        auto err = shell->open_url(url);
                        request.respond(err ? CommandResult::error(*err) : CommandResult::null());
                      }));
  app.register_plugin("plugin:opener|reveal_item_in_dir",
                      with_args("reveal_item_in_dir", [](CommandRequest& request, const CommandArgs& args) {
                        std::string path = path_to_reveal(args);
                        auto shell = opener();
                        if (!shell) return request.respond(no_opener());
                        // The callback holds its own copy of the responder, so it can still answer
                        // after this handler has returned.
                        shell->reveal(path, [respond = request.respond](std::optional<std::string> err) {
                          respond(err ? CommandResult::error(*err) : CommandResult::null());
                        });
                      }));
}

}  // namespace pelura::shell
