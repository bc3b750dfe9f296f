#pragma once
// Commands that open windows.
#include "app/command_args.h"
#include "app/command_context.h"
#include "app/command_result.h"

namespace pelura {

CommandResult open_main_window(CommandContext& ctx, const CommandArgs& args);
CommandResult open_settings_window(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
