#include "commands/window_commands.h"

#include <chrono>
#include <cstdlib>

#include "config/app_configuration.h"
#include "platform/locale_tag.h"
#include "platform/uri_component.h"
#include "stores/settings_store.h"
#include "window/main_window.h"
#include "window/window_titles.h"

namespace pelura {
namespace {

// The message locale in gettext's order of variables, for a settings file
// that holds no language yet (the page writes the one it resolves).
std::optional<std::string> message_locale() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string first(value);
    return bcp47_from_posix_locale(first.substr(0, first.find(':')));
  }
  return std::nullopt;
}

}  // namespace

CommandResult open_main_window(CommandContext& ctx, const CommandArgs& args) {
  auto open_path = args.optional_path("openPath");
  bool is_directory = args.optional_boolean("isDirectory").value_or(false);

  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  if (ms < 0) return CommandResult::error("SystemTimeError: time is before the Unix epoch");

  // The page sends the path already encoded; anything else is encoded here
  // so it can't add keys to the query.
  if (open_path && !is_uri_component(*open_path)) open_path = encode_uri_component(*open_path);

  MainWindowSpec window_spec;
  window_spec.label = next_main_label(static_cast<std::uint64_t>(ms),
                                      [&](const std::string& label) { return ctx.app.window_exists(label); });
  window_spec.url = main_window_url(open_path, is_directory);
  window_spec.title = ctx.app.config().product_name;
  if (auto err = create_main_window(ctx.app, window_spec)) return CommandResult::error(*err);
  if (auto err = ctx.app.focus_window(window_spec.label)) return CommandResult::error(*err);
  return CommandResult::null();
}

CommandResult open_settings_window(CommandContext& ctx, const CommandArgs&) {
  if (ctx.app.window_exists(kSettingsLabel)) {
    if (auto err = ctx.app.focus_window(kSettingsLabel)) return CommandResult::error(*err);
    return CommandResult::null();
  }
  // Titled in the language the page will show, before the page is there.
  const std::string language = interface_language(load_settings().language, message_locale());
  if (auto err = create_settings_window(ctx.app, settings_window_title(language))) return CommandResult::error(*err);
  return CommandResult::null();
}

}  // namespace pelura
