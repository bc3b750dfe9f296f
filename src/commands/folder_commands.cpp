#include "commands/folder_commands.h"

#include "imaging/folder_listing.h"
#include "imaging/folder_watcher.h"
#include "imaging/watch_state.h"
#include "recent_items/bookmarks.h"

namespace pelura {

CommandResult watch_directory(CommandContext& ctx, const CommandArgs& args) {
  std::string label = args.string("label");
  std::string path = args.string("path");
  bool recursive = args.boolean("recursive");
  activate_bookmark_for_path(path);

  AppHandle* app = &ctx.app;
  auto handler = [app, path, label](const WatchNotice& notice) {
    handle_directory_watch_event(path, notice, [&] {
      Json payload = Json::object();
      payload["path"] = path;
      app->emit_to(label, "directory-changed", payload);
    });
  };

  WatchState& state = ctx.state.watch;
  std::lock_guard lock(state.mutex);
  // The old watcher stops before the new one takes its first snapshot.
  state.entries.erase(label);
  auto watcher = std::make_unique<FolderWatcher>(std::move(handler));
  if (auto failed = watcher->watch(path, recursive)) return CommandResult::error(*failed);
  state.entries[label] = WatchEntry{path, recursive, std::move(watcher)};
  return CommandResult::null();
}

CommandResult unwatch_directory(CommandContext& ctx, const CommandArgs& args) {
  stop_watching_window(ctx.state.watch, args.string("label"));
  return CommandResult::null();
}

CommandResult list_image_files(CommandContext&, const CommandArgs& args) {
  std::string directory = args.string("directory");
  bool recursive = args.boolean("recursive");
  ImageListing listing = list_image_files_blocking(directory, recursive);
  if (listing.error) return CommandResult::error(*listing.error);
  Json list = Json::array();
  for (auto& path : listing.paths) list.push_back(std::move(path));
  return CommandResult::json(std::move(list));
}

}  // namespace pelura
