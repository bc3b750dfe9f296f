#pragma once
// File metadata command.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult read_file_metadata(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
