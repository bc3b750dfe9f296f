#pragma once
// Opening a file in the desktop's default application, and the per-application
// commands this platform answers as unsupported.
#include "commands/command_context.h"
#include "core/command_args.h"
#include "core/command_result.h"

namespace pelura {

CommandResult open_in_default_app(CommandContext& ctx, const CommandArgs& args);
CommandResult get_apps_for_file(CommandContext& ctx, const CommandArgs& args);
CommandResult open_with_app(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
