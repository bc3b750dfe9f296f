#include "commands/folder_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult watch_directory(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult unwatch_directory(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult list_image_files(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
