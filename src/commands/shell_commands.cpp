/*
 * Puts a file or its path on the clipboard and opens files in their default application. The
 * platform object is fetched for each call and may be null, which becomes an error answer. The two
 * commands about choosing an application check their arguments and then answer that the system
 * does not support them.
 */
#include "commands/shell_commands.h"

#include "platform/clipboard.h"
#include "platform/opener.h"

namespace pelura {
namespace {

constexpr const char* kCommandFailed = "执行命令失败: ";
constexpr const char* kActionFailed = "操作失败: ";
constexpr const char* kUnsupported = "当前系统不支持该功能";
constexpr const char* kNoClipboard = "no clipboard is available";
constexpr const char* kNoOpener = "no opener is available";

// Turns the platform's optional error into an answer: no value means success and gives null, a
// text comes back behind the prefix.
CommandResult answer(const std::optional<std::string>& error, const char* prefix) {
  if (error) return CommandResult::error(prefix + *error);
  return CommandResult::null();
}

}  // namespace

CommandResult copy_file_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  auto board = clipboard();
  // The prefix is made a std::string first, since two C strings can't be joined with +.
  if (!board) return CommandResult::error(std::string(kCommandFailed) + kNoClipboard);
  return answer(board->set_file(file_clipboard_forms(path)), kCommandFailed);
}

CommandResult copy_path_to_clipboard(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  auto board = clipboard();
  if (!board) return CommandResult::error(std::string(kCommandFailed) + kNoClipboard);
  return answer(board->set_text(path), kCommandFailed);
}

CommandResult open_in_default_app(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  auto shell = opener();
  if (!shell) return CommandResult::error(std::string(kActionFailed) + kNoOpener);
  return answer(shell->open_path(path), kActionFailed);
}

CommandResult get_apps_for_file(CommandContext&, const CommandArgs& args) {
  // Read only for its check: a missing or non-string path throws InvalidArgs before the
  // unsupported answer is given.
  args.string("path");
  return CommandResult::error(kUnsupported);
}

CommandResult open_with_app(CommandContext&, const CommandArgs& args) {
  args.string("path");
  args.string("bundleId");
  return CommandResult::error(kUnsupported);
}

}  // namespace pelura
