/*
 * The first three act through the platform's clipboard or opener; the last two validate their
 * arguments and then answer with an unsupported error.
 */
#pragma once
// Clipboard and default-application commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult copy_file_to_clipboard(CommandContext& ctx, const CommandArgs& args);
CommandResult copy_path_to_clipboard(CommandContext& ctx, const CommandArgs& args);
CommandResult open_in_default_app(CommandContext& ctx, const CommandArgs& args);
CommandResult get_apps_for_file(CommandContext& ctx, const CommandArgs& args);
CommandResult open_with_app(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
