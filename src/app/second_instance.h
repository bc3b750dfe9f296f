#pragma once
// What the running instance does with a later launch's hand-over.
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "commands/app_state.h"
#include "core/json.h"
#include "platform/single_instance.h"

namespace pelura {

// {"path": ..., "isDirectory": ...}, the payload of "app-open-path".
Json serialize_open_path_payload(const std::string& path, bool is_directory);

// Main thread. `args[1]`, when present, is the path to open: sent as
// "app-open-path" to one open viewer window (not focused), else opened in a
// new viewer window. A relative path is taken against `cwd`, the later
// process's working folder. Further arguments are ignored; failures leave no
// trace.
// Before any window: hands `args` and this process's working folder to the
// running instance (`forwarded`: exit 0 now), or becomes it (`server` set).
// When neither works, says why on stderr and lets this process run alone.
SingleInstanceClaim claim_instance(const std::vector<std::string>& args, const std::string& identifier);

void handle_second_instance(AppHandle& app, AppState& state, const std::vector<std::string>& args,
                            const std::string& cwd);

}  // namespace pelura
