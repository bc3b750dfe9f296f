#include "app/dispatcher.h"

#include <memory>

namespace pelura {

std::string unknown_command_text(const std::string& name) { return "Command " + name + " not found"; }

const CommandEntry* find_command(const std::string& name) {
  for (const auto& entry : command_table())
    if (name == entry.name) return &entry;
  return nullptr;
}

CommandResult run_command_body(const CommandEntry& entry, CommandContext& ctx, const Json& args) {
  try {
    CommandArgs taken(args, entry.name);
    return entry.body(ctx, taken);
  } catch (const InvalidArgs& e) {
    return CommandResult::error(e.what());
  } catch (const std::exception& e) {
    return CommandResult::error(e.what());
  } catch (...) {
    return CommandResult::error(kUnexpectedFailureText);
  }
}

bool Dispatcher::dispatch_command(CommandRequest& request) {
  const CommandEntry* entry = find_command(request.name);
  if (!entry) return false;

  if (entry->execution == Execution::Sync) {
    CommandContext ctx{app_, state_, request.window_label};
    request.respond(run_command_body(*entry, ctx, request.args));
    return true;
  }

  auto owned = std::make_shared<CommandRequest>(std::move(request));
  auto job = [this, entry, owned] {
    CommandContext ctx{app_, state_, owned->window_label};
    auto result = std::make_shared<CommandResult>(run_command_body(*entry, ctx, owned->args));
    executor_.post_to_main([owned, result] { owned->respond(std::move(*result)); });
  };
  if (entry->execution == Execution::Serial)
    executor_.run_serial(std::move(job));
  else
    executor_.run_blocking(std::move(job));
  return true;
}

}  // namespace pelura
