#pragma once
// Finds a command by exact name, takes its arguments and runs its body on the
// right thread. Every taken request is answered exactly once, on the main thread.
#include <functional>
#include <string>
#include <vector>

#include "core/command_args.h"
#include "core/command_request.h"
#include "core/command_result.h"
#include "core/executor.h"
#include "commands/command_context.h"

namespace pelura {

enum class Execution {
  Sync,      // on the main thread, inside the dispatcher
  Blocking,  // on the blocking pool; answered on the main thread
  Serial,    // the stores' small file work, one at a time in arrival order,
             // off the main thread; answered on the main thread
};

using CommandBody = CommandResult (*)(CommandContext& ctx, const CommandArgs& args);

struct CommandEntry {
  const char* name;
  Execution execution;
  CommandBody body;
};

// All commands the page can call.
const std::vector<CommandEntry>& command_table();
const CommandEntry* find_command(const std::string& name);

// Runs a body on the context's request, its argument errors and exceptions
// turned into error texts.
CommandResult run_command_body(const CommandEntry& entry, CommandContext& ctx);

class Dispatcher {
 public:
  Dispatcher(AppHandle& app, AppState& state, Executor& executor) : app_(app), state_(state), executor_(executor) {}

  // False when no command has that name; the request is then untouched.
  bool dispatch_command(CommandRequest& request);

 private:
  AppHandle& app_;
  AppState& state_;
  Executor& executor_;
};

}  // namespace pelura
