/*
 * Reads one file's metadata by its path and answers with the record as JSON, or with the reader's
 * failure.
 */
#include "commands/metadata_commands.h"

#include "imaging/file_metadata.h"

namespace pelura {

CommandResult read_file_metadata(CommandContext&, const CommandArgs& args) {
  Result<FileMetadata> out = read_file_metadata_blocking(args.path("path"));
  if (!out) return CommandResult::error(std::move(out).error());
  return CommandResult::json(file_metadata_json(*out));
}

}  // namespace pelura
