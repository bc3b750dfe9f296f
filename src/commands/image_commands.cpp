#include "commands/image_commands.h"
#include "commands/not_available.h"

namespace pelura {

CommandResult decode_image_bytes(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }
CommandResult get_image_size(CommandContext&, const CommandArgs& args) { return not_available(args.command()); }

}  // namespace pelura
