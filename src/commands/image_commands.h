#pragma once
// Display decoding and size commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult decode_image_bytes(CommandContext& ctx, const CommandArgs& args);
CommandResult get_image_size(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
