#include "commands/clipboard_commands.h"

#include "commands/prefixed_error.h"
#include "platform/clipboard.h"

namespace pelura {
namespace {

constexpr const char* kCommandFailed = "执行命令失败: ";
constexpr const char* kNoClipboard = "no clipboard is available";

}  // namespace

CommandResult copy_file_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto board = clipboard();
  if (!board) return CommandResult::error(std::string(kCommandFailed) + kNoClipboard);
  return null_or_prefixed_error(board->set_file(file_clipboard_forms(path)), kCommandFailed);
}

CommandResult copy_path_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto board = clipboard();
  if (!board) return CommandResult::error(std::string(kCommandFailed) + kNoClipboard);
  return null_or_prefixed_error(board->set_text(path), kCommandFailed);
}

}  // namespace pelura
