#pragma once
// File metadata command.
#include "app/command_args.h"
#include "app/command_context.h"
#include "app/command_result.h"

namespace pelura {

CommandResult read_file_metadata(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
