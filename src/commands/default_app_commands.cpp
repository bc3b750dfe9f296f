/*
 * Passes a file to the desktop's opener, and answers the two per-application commands with a fixed
 * error once their arguments are read.
 */
#include "commands/default_app_commands.h"

#include "commands/prefixed_error.h"
#include "platform/opener.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

constexpr const char* kNoOpener = "no opener is available";

}  // namespace

CommandResult open_in_default_app(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto shell = opener();
  // A missing opener and a failed open share one prefix, so the page gets the same form of error.
  if (!shell) return CommandResult::error(std::string(kActionFailedPrefix) + kNoOpener);
  return null_or_prefixed_error(shell->open_path(path), kActionFailedPrefix);
}

CommandResult get_apps_for_file(CommandContext&, const CommandArgs& args) {
  // The value is dropped: the read is there so that a bad argument is reported before the
  // unsupported answer.
  args.path("path");
  return CommandResult::error(failure_of(kNotSupported));
}

CommandResult open_with_app(CommandContext&, const CommandArgs& args) {
  args.path("path");
  args.string("bundleId");
  return CommandResult::error(failure_of(kNotSupported));
}

}  // namespace pelura
