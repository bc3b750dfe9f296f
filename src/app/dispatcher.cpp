/*
 * Takes a request from name to answer: the lookup picks the table row, the row picks the thread,
 * and run_command_body turns the body's outcome or exception into one CommandResult. Sync requests
 * are answered before dispatch_command returns, the others through post_to_main.
 */
#include "app/dispatcher.h"

#include <memory>
#include <optional>

namespace pelura {

const CommandEntry* find_command(const std::string& name) {
  for (const auto& entry : command_table())
    if (name == entry.name) return &entry;
  return nullptr;
}

CommandResult run_command_body(const CommandEntry& entry, CommandContext& ctx) {
  // Stays empty when reading the arguments or the body throws; failure is then set, so the empty
  // value is never dereferenced.
  std::optional<CommandResult> result;
  auto failure = thrown_text([&] {
    CommandArgs taken(ctx.request.args, entry.name);
    result = entry.body(ctx, taken);
  });
  return failure ? CommandResult::error(*failure) : std::move(*result);
}

bool Dispatcher::dispatch_command(CommandRequest& request) {
  const CommandEntry* entry = find_command(request.command);
  if (!entry) return false;

  if (entry->execution == Execution::Sync) {
    CommandContext ctx{app_, state_, request};
    request.respond(run_command_body(*entry, ctx));
    return true;
  }

  // Moved only once the name is known, so a refused request stays whole. Shared because
  // std::function needs a copyable job and the request must outlive this call.
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  auto job = [this, entry, owned] {
    CommandContext ctx{app_, state_, *owned};
    auto result = std::make_shared<CommandResult>(run_command_body(*entry, ctx));
    executor_.post_to_main([owned, result] { owned->respond(std::move(*result)); });
  };
  if (entry->execution == Execution::Serial) executor_.run_serial(std::move(job));
  else executor_.run_blocking(std::move(job));
  return true;
}

}  // namespace pelura
