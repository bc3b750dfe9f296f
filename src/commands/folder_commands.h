#pragma once
// Folder listing and watching commands.
#include "app/command_args.h"
#include "app/command_context.h"
#include "app/command_result.h"

namespace pelura {

CommandResult watch_directory(CommandContext& ctx, const CommandArgs& args);
CommandResult unwatch_directory(CommandContext& ctx, const CommandArgs& args);
CommandResult list_image_files(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
