#pragma once
// Display decoding and size commands.
#include "app/command_args.h"
#include "app/command_context.h"
#include "app/command_result.h"

namespace pelura {

CommandResult decode_image_bytes(CommandContext& ctx, const CommandArgs& args);
CommandResult get_image_size(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
