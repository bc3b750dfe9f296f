#pragma once
// Copying a file or its path to the clipboard.
#include "commands/command_context.h"
#include "core/command_args.h"
#include "core/command_result.h"

namespace pelura {

CommandResult copy_file_to_clipboard(CommandContext& ctx, const CommandArgs& args);
CommandResult copy_path_to_clipboard(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
