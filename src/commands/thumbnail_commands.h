#pragma once
// Thumbnail cache commands.
#include "app/command_args.h"
#include "app/command_context.h"
#include "app/command_result.h"

namespace pelura {

CommandResult decode_thumbnail_cached(CommandContext& ctx, const CommandArgs& args);
CommandResult get_thumbnail_cache_stats(CommandContext& ctx, const CommandArgs& args);
CommandResult clear_thumbnail_cache(CommandContext& ctx, const CommandArgs& args);
CommandResult reveal_in_thumbnail_cache(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
