/*
 * Maps the command names the page may send to the functions that answer them and to the way each
 * is run. find_command scans the rows, and dispatch_command picks the thread from the row's
 * execution value, so a body must suit the thread its row names. Blocking commands have no order
 * among themselves: clear_thumbnail_cache may overlap a decode_thumbnail_cached sent before it.
 */
#include "app/dispatcher.h"
#include "commands/basic_commands.h"
#include "commands/clipboard_commands.h"
#include "commands/default_app_commands.h"
#include "commands/folder_commands.h"
#include "commands/image_commands.h"
#include "commands/metadata_commands.h"
#include "commands/recent_commands.h"
#include "commands/settings_commands.h"
#include "commands/thumbnail_commands.h"
#include "commands/window_commands.h"

namespace pelura {

// Window commands run on the main thread: GTK builds windows there. The
// store commands read and write small files: never on the main thread, one
// at a time, in the order they came.
const std::vector<CommandEntry>& command_table() {
  // Built on the first call and kept until exit; the language makes that first initialisation
  // thread-safe. Names are compared exactly and the scan stops at the first match, so a repeated
  // name would hide the later row. A Sync row holds up the event loop until its body returns. A
  // Serial row waits for the Serial jobs ahead of it, so a get_settings sent after an
  // update_settings sees its outcome.
  static const std::vector<CommandEntry> table = {
      {"quit_app", Execution::Sync, quit_app},
      {"get_settings", Execution::Serial, get_settings},
      {"app_metadata", Execution::Sync, app_metadata},
      {"read_file_bytes", Execution::Blocking, read_file_bytes},
      {"path_is_directory", Execution::Sync, path_is_directory},
      {"watch_directory", Execution::Sync, watch_directory},
      {"unwatch_directory", Execution::Sync, unwatch_directory},
      {"update_settings", Execution::Serial, update_settings},
      {"emit_settings_changed", Execution::Sync, emit_settings_changed},
      {"get_recent_items", Execution::Serial, get_recent_items},
      {"add_recent_item", Execution::Serial, add_recent_item},
      {"remove_recent_item", Execution::Serial, remove_recent_item},
      {"clear_recent_items", Execution::Serial, clear_recent_items},
      {"set_menu_language", Execution::Sync, set_menu_language},
      {"list_image_files", Execution::Blocking, list_image_files},
      {"get_image_size", Execution::Blocking, get_image_size},
      {"read_file_metadata", Execution::Blocking, read_file_metadata},
      {"decode_image_bytes", Execution::Blocking, decode_image_bytes},
      {"decode_thumbnail_cached", Execution::Blocking, decode_thumbnail_cached},
      {"get_thumbnail_cache_stats", Execution::Blocking, get_thumbnail_cache_stats},
      {"clear_thumbnail_cache", Execution::Blocking, clear_thumbnail_cache},
      {"reveal_in_thumbnail_cache", Execution::Sync, reveal_in_thumbnail_cache},
      {"copy_file_to_clipboard", Execution::Sync, copy_file_to_clipboard},
      {"copy_path_to_clipboard", Execution::Sync, copy_path_to_clipboard},
      {"open_in_default_app", Execution::Sync, open_in_default_app},
      {"get_apps_for_file", Execution::Sync, get_apps_for_file},
      {"open_with_app", Execution::Sync, open_with_app},
      {"open_main_window", Execution::Sync, open_main_window},
      {"open_settings_window", Execution::Sync, open_settings_window},
  };
  // find_command hands out pointers into this vector, so it must not change once built.
  return table;
}

}  // namespace pelura
