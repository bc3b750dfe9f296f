/*
 * Loads, stores and broadcasts the application settings. Saving and announcing are separate
 * commands: neither does the other's work. Both take the whole record through the same reader, so
 * a malformed one is refused before anything is saved or emitted.
 */
#include "commands/settings_commands.h"

#include "stores/settings_store.h"

namespace pelura {
namespace {

// The settings argument through the record reader; its error becomes the
// invalid-arguments text for key settings.
AppSettings take_settings(const CommandArgs& args) {
  auto read = read_app_settings(args.required("settings"));
  // fail throws and never returns, so the value below is taken only from a successful read.
  if (!read) args.fail("settings", read.error());
  return std::move(read).value();
}

}  // namespace

CommandResult get_settings(CommandContext&, const CommandArgs&) {
  return CommandResult::json(app_settings_to_json(load_settings()));
}

CommandResult update_settings(CommandContext&, const CommandArgs& args) {
  AppSettings settings = take_settings(args);
  if (auto saved = save_settings(settings); !saved) return CommandResult::error(std::move(saved).error());
  return CommandResult::null();
}

CommandResult emit_settings_changed(CommandContext& ctx, const CommandArgs& args) {
  AppSettings settings = take_settings(args);
  // The payload is rebuilt from the parsed record, not passed on as the page sent it.
  ctx.app.emit_all("settings-changed", app_settings_to_json(settings));
  return CommandResult::null();
}

}  // namespace pelura
