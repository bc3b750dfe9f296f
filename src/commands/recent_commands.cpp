#include "commands/recent_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult get_recent_items(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult add_recent_item(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult remove_recent_item(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult clear_recent_items(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
