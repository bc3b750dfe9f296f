#include "commands/default_app_commands.h"

#include "commands/prefixed_error.h"
#include "platform/opener.h"

namespace pelura {
namespace {

constexpr const char* kActionFailed = "操作失败: ";
constexpr const char* kUnsupported = "当前系统不支持该功能";
constexpr const char* kNoOpener = "no opener is available";

}  // namespace

CommandResult open_in_default_app(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto shell = opener();
  if (!shell) return CommandResult::error(std::string(kActionFailed) + kNoOpener);
  return null_or_prefixed_error(shell->open_path(path), kActionFailed);
}

CommandResult get_apps_for_file(CommandContext&, const CommandArgs& args) {
  args.path("path");
  return CommandResult::error(kUnsupported);
}

CommandResult open_with_app(CommandContext&, const CommandArgs& args) {
  args.path("path");
  args.string("bundleId");
  return CommandResult::error(kUnsupported);
}

}  // namespace pelura
