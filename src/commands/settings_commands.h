/*
 * Saving does not tell the windows and announcing does not save, so a page that wants both calls
 * both.
 */
#pragma once
// Settings commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult get_settings(CommandContext& ctx, const CommandArgs& args);
CommandResult update_settings(CommandContext& ctx, const CommandArgs& args);
CommandResult emit_settings_changed(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
