#include "commands/shell_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult copy_file_to_clipboard(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult copy_path_to_clipboard(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult open_in_default_app(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult get_apps_for_file(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult open_with_app(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
