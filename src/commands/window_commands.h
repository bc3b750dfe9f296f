/*
 * Both bodies use window calls of ctx.app that are main thread only, so they must run there.
 */
#pragma once
// Commands that open windows.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult open_main_window(CommandContext& ctx, const CommandArgs& args);
CommandResult open_settings_window(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
