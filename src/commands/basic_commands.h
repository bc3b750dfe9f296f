/*
 * Declares command bodies that share the CommandBody signature, so command_table can hold them as
 * plain function pointers.
 */
#pragma once
// Small commands answered by the host itself.
#include "core/command_args.h"
#include "commands/command_context.h"
#include "core/command_result.h"

namespace pelura {

CommandResult quit_app(CommandContext& ctx, const CommandArgs& args);
CommandResult app_metadata(CommandContext& ctx, const CommandArgs& args);
CommandResult read_file_bytes(CommandContext& ctx, const CommandArgs& args);
// Follows symbolic links, so a link to a folder gives true; a path that can't be examined is an
// error, not false.
CommandResult path_is_directory(CommandContext& ctx, const CommandArgs& args);
// Reads the language argument and changes nothing.
CommandResult set_menu_language(CommandContext& ctx, const CommandArgs& args);

}  // namespace pelura
