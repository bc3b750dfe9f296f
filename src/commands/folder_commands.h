/*
 * Each of these bodies takes the command context and the page's arguments by reference and gives
 * its one answer as a CommandResult.
 */
#pragma once
// Folder listing and watching commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult watch_directory(CommandContext& ctx, const CommandArgs& args);
CommandResult unwatch_directory(CommandContext& ctx, const CommandArgs& args);
CommandResult list_image_files(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
