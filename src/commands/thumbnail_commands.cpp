#include "commands/thumbnail_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult decode_thumbnail_cached(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult get_thumbnail_cache_stats(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult clear_thumbnail_cache(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult reveal_in_thumbnail_cache(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
