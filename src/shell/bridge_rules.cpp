/*
 * Decides from strings alone what a request of the shell's scheme may reach. scheme_target sorts
 * requests by origin and path, and check_command_call tests caller, method and name in that order,
 * the first failure giving the refusal.
 */
#include "shell/bridge_rules.h"

#include "platform/uri_component.h"
#include "window/window_labels.h"

namespace pelura::shell {

bool is_origin_resource(std::string_view uri) {
  std::string_view origin = kOrigin;
  return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/';
}

SchemeTarget scheme_target(std::string_view uri, std::string_view path) {
  if (!is_origin_resource(uri)) return SchemeTarget::UnknownOrigin;
  // substr stops at the path's end, so a path shorter than the prefix just compares unequal.
  return path.substr(0, std::string_view(kIpcPrefix).size()) == kIpcPrefix ? SchemeTarget::Command
                                                                           : SchemeTarget::Asset;
}

CheckedCall check_command_call(const CommandCall& call) {
  if (!is_granted_label(std::string(call.window_label)) || !is_origin_resource(call.page_uri))
    return {"", "this page may not call the host"};
  if (call.method != "POST") return {"", "commands are called with POST"};
  std::string_view prefix = kIpcPrefix;
  std::optional<std::string> name;
  if (call.path.substr(0, prefix.size()) == prefix)
    name = decode_uri_component(std::string(call.path.substr(prefix.size())));
  // Covers both a path without the prefix and a name that fails to decode; "/__ipc/a%20b" gives "a
  // b".
  if (!name) return {"", "malformed command name"};
  return {std::move(*name), std::nullopt};
}

std::optional<std::string> window_label_refusal(const std::string& label, bool taken) {
  if (!is_valid_label(label)) return "invalid window label `" + label + "`";
  if (taken) return "a window with label `" + label + "` already exists";
  return std::nullopt;
}

}  // namespace pelura::shell
