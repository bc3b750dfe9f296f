/*
 * Revealing the folder belongs on the main thread because it uses the opener; the other bodies
 * only call the blocking cache functions.
 */
#pragma once
// Thumbnail cache commands.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult decode_thumbnail_cached(CommandContext& ctx, const CommandArgs& args);
CommandResult get_thumbnail_cache_stats(CommandContext& ctx, const CommandArgs& args);
CommandResult clear_thumbnail_cache(CommandContext& ctx, const CommandArgs& args);
CommandResult reveal_in_thumbnail_cache(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
