#pragma once
// Where the shell marks its start-up steps in the trace (startup_trace.h):
// the page's own steps, the first window's way to its page, and each
// command's first call and answer.
#include <webkit2/webkit2.h>

#include "core/command_request.h"
#include "shell/shell_window.h"

namespace pelura::shell {

// The page's steps ("EPOCH_MS STEP", posted to "peluraStartup") are printed
// in the host's trace.
void trace_page_steps(WebKitUserContentManager* content);
void trace_page_load(ShellWindow& window);
// The first request of each command is traced, and so is its answer.
void trace_first_call(CommandRequest& request);

}  // namespace pelura::shell
