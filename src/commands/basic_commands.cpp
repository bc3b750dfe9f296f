#include "commands/basic_commands.h"

#include <sys/stat.h>

#include <cerrno>

#include "config/app_configuration.h"
#include "imaging/file_snapshot.h"
#include "platform/os_error.h"
#include "stores/bookmarks.h"

namespace pelura {

CommandResult quit_app(CommandContext& ctx, const CommandArgs&) {
  ctx.app.request_exit(0);
  return CommandResult::null();
}

CommandResult app_metadata(CommandContext& ctx, const CommandArgs&) {
  const auto& config = ctx.app.config();
  Json record = Json::object();
  record["name"] = config.product_name;
  record["version"] = config.version;
  return CommandResult::json(std::move(record));
}

CommandResult read_file_bytes(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  activate_bookmark_for_path(path);
  // The image services' reader: FIFOs, devices and folders are refused
  // before any read, and so are files above the size limit. The bytes travel
  // as they are: one buffer the size of the file.
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return CommandResult::error(snap.error_text());
  return CommandResult::bytes(std::move(snap.bytes));
}

CommandResult path_is_directory(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return CommandResult::error(os_error_text(errno));
  return CommandResult::json(S_ISDIR(st.st_mode));
}

CommandResult set_menu_language(CommandContext&, const CommandArgs& args) {
  args.string("language");
  return CommandResult::null();
}

}  // namespace pelura
