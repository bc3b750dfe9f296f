/*
 * Serves the page's list of recent items from the store. A change goes to the store first, and
 * only a successful one is announced to the windows. The event carries a null payload, so a
 * listener has to ask for the list again.
 */
#include "commands/recent_commands.h"

#include "stores/recent_items_store.h"

namespace pelura {
namespace {

// After a successful change every window reloads its list.
CommandResult announce_change(CommandContext& ctx) {
  ctx.app.emit_all("recent-items-changed", Json());
  return CommandResult::null();
}

}  // namespace

CommandResult get_recent_items(CommandContext&, const CommandArgs&) {
  return CommandResult::json(recent_items_to_json(read_recent_items()));
}

CommandResult add_recent_item(CommandContext& ctx, const CommandArgs& args) {
  std::string path = args.path("path");
  bool is_directory = args.boolean("isDirectory");
  // A failed save returns here, before announce_change, so no window reloads for a change that was
  // not stored.
  if (auto saved = insert_recent_item(path, is_directory); !saved)
    return CommandResult::error(std::move(saved).error());
  return announce_change(ctx);
}

CommandResult remove_recent_item(CommandContext& ctx, const CommandArgs& args) {
  std::string path = args.path("path");
  if (auto saved = delete_recent_item(path); !saved) return CommandResult::error(std::move(saved).error());
  return announce_change(ctx);
}

// Takes no arguments, and the event is the same as for a single change, so listeners can't tell a
// clear from an add.
CommandResult clear_recent_items(CommandContext& ctx, const CommandArgs&) {
  if (auto saved = reset_recent_items(); !saved) return CommandResult::error(std::move(saved).error());
  return announce_change(ctx);
}

}  // namespace pelura
