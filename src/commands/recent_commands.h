/*
 * Reading the list has no side effect on the windows, while a successful add, remove or clear also
 * emits an event to all of them.
 */
#pragma once
// Recent-items commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult get_recent_items(CommandContext& ctx, const CommandArgs& args);
CommandResult add_recent_item(CommandContext& ctx, const CommandArgs& args);
CommandResult remove_recent_item(CommandContext& ctx, const CommandArgs& args);
CommandResult clear_recent_items(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
