#include "commands/folder_commands.h"

#include <cstdio>

#include "folders/folder_listing.h"
#include "folders/watch_notice.h"
#include "folders/watch_state.h"
#include "imaging/supported_formats.h"
#include "stores/bookmarks.h"
#include "core/host_texts.h"

namespace pelura {

CommandResult watch_directory(CommandContext& ctx, const CommandArgs& args) {
  std::string label = args.string("label");
  std::string path = args.path("path");
  bool recursive = args.boolean("recursive");
  // Each watcher costs a thread: only open windows get one.
  if (!ctx.app.window_exists(label)) return CommandResult::error(kNoWindowPrefix + label);
  activate_bookmark_for_path(path);

  WatchState& state = ctx.state.watch;
  std::lock_guard lock(state.mutex);
  // The old watch stops, and never reports again, before the new one starts.
  state.entries.erase(label);
  std::uint64_t id = ++state.last_id;

  AppHandle* app = &ctx.app;
  auto handler = [app, &state, path, label, id](const WatchNotice& notice) {
    {
      // Checked and emitted together, so a watch that was replaced or dropped
      // never reports; the emission only queues the event.
      std::lock_guard current(state.mutex);
      if (!is_current_watch(state, label, id)) return;
      if (signals_directory_change(notice)) {
        try {
          Json payload = Json::object();
          payload["path"] = path;
          app->emit_to(label, "directory-changed", payload);
        } catch (...) {
          // A failed emission changes nothing for the watcher.
        }
      }
    }
    // Written outside the lock: a blocked standard error must not hold up the main thread.
    std::string line = watch_notice_line(path, notice);
    std::fwrite(line.data(), 1, line.size(), stderr);
  };

  auto watcher = std::make_unique<DirectoryWatcher>(std::move(handler), state.options);
  if (auto started = watcher->start(path, recursive); !started) return CommandResult::error(std::move(started).error());
  state.entries[label] = WatchEntry{path, recursive, std::move(watcher), id};
  return CommandResult::null();
}

CommandResult unwatch_directory(CommandContext& ctx, const CommandArgs& args) {
  stop_watching_window(ctx.state.watch, args.string("label"));
  return CommandResult::null();
}

CommandResult list_image_files(CommandContext&, const CommandArgs& args) {
  std::string directory = args.path("directory");
  bool recursive = args.boolean("recursive");
  activate_bookmark_for_path(directory);
  auto listing = list_image_files_blocking(directory, recursive, has_supported_extension);
  if (!listing) return CommandResult::error(std::move(listing).error());
  Json list = Json::array();
  for (auto& path : *listing) list.push_back(std::move(path));
  return CommandResult::json(std::move(list));
}

}  // namespace pelura
