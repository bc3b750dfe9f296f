#include "commands/metadata_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult read_file_metadata(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
