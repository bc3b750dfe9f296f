#include "commands/settings_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult get_settings(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult update_settings(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult emit_settings_changed(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
