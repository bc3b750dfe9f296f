#include "commands/recent_commands.h"

#include <mutex>

#include "stores/recent_items_store.h"

namespace pelura {
namespace {

void announce_recent_items(CommandContext& ctx) { ctx.app.emit_all("recent-items-changed", Json()); }

// After a successful change: mirror the current list, then tell every window.
CommandResult mirror_and_announce(CommandContext& ctx) {
  auto items = read_recent_items();
  {
    std::lock_guard lock(ctx.state.recent_menu.mutex);
    ctx.state.recent_menu.items = std::move(items);
  }
  announce_recent_items(ctx);
  return CommandResult::null();
}

}  // namespace

CommandResult get_recent_items(CommandContext&, const CommandArgs&) {
  return CommandResult::json(recent_items_to_json(read_recent_items()));
}

CommandResult add_recent_item(CommandContext& ctx, const CommandArgs& args) {
  std::string path = args.string("path");
  bool is_directory = args.boolean("isDirectory");
  if (auto failed = insert_recent_item(path, is_directory)) return CommandResult::error(*failed);
  return mirror_and_announce(ctx);
}

CommandResult remove_recent_item(CommandContext& ctx, const CommandArgs& args) {
  std::string path = args.string("path");
  if (auto failed = delete_recent_item(path)) return CommandResult::error(*failed);
  return mirror_and_announce(ctx);
}

CommandResult clear_recent_items(CommandContext& ctx, const CommandArgs&) {
  if (auto failed = reset_recent_items()) return CommandResult::error(*failed);
  {
    std::lock_guard lock(ctx.state.recent_menu.mutex);
    ctx.state.recent_menu.items.clear();
  }
  announce_recent_items(ctx);
  return CommandResult::null();
}

}  // namespace pelura
