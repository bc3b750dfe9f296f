/*
 * Puts a file or its path on the clipboard in two commands of one shape: read the path, get the
 * clipboard, set it, and turn the outcome into null or a prefixed error.
 */
#include "commands/clipboard_commands.h"

#include "commands/prefixed_error.h"
#include "platform/clipboard.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

constexpr const char* kNoClipboard = "no clipboard is available";

}  // namespace

CommandResult copy_file_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto board = clipboard();
  // A missing clipboard is reported under the same prefix as a failed write.
  if (!board) return CommandResult::error(std::string(kCommandFailedPrefix) + kNoClipboard);
  // Offers the file in the forms built from its path, where the other command sets plain text.
  return null_or_prefixed_error(board->set_file(file_clipboard_forms(path)), kCommandFailedPrefix);
}

CommandResult copy_path_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto board = clipboard();
  if (!board) return CommandResult::error(std::string(kCommandFailedPrefix) + kNoClipboard);
  return null_or_prefixed_error(board->set_text(path), kCommandFailedPrefix);
}

}  // namespace pelura
