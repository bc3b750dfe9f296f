/*
 * Opens the first viewer window: takes the path from the arguments, builds the page URL around it,
 * then creates the window and focuses it. An error from either step goes back as text.
 */
#include "app/setup_app.h"

#include "config/app_configuration.h"
#include "platform/folder_test.h"
#include "platform/uri_component.h"
#include "window/main_window.h"

namespace pelura {

std::optional<std::string> setup_app(AppHandle& app, const std::vector<std::string>& args) {
  std::optional<std::string> path;
  if (args.size() >= 2) path = args[1];  // as given: not checked, not made absolute
  bool is_directory = path && is_folder(*path);
  // An existing main window counts as success, and the path is then not used.
  if (has_main_window(app)) return std::nullopt;

  MainWindowSpec window_spec;
  window_spec.label = kMainLabel;
  window_spec.title = app.config().product_name;
  // Encoded so that a character such as # or & in a file name can't be read as part of the URL.
  window_spec.url = main_window_url(path ? std::optional(encode_uri_component(*path)) : std::nullopt, is_directory);
  if (auto err = create_main_window(app, window_spec)) return err;
  return app.focus_window(window_spec.label);
}

}  // namespace pelura
