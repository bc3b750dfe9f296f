/*
 * Connects a later launch to the instance already running. claim_instance comes first and either
 * forwards the arguments and working folder or takes the socket; in the running instance,
 * handle_second_instance then resolves the path and sends it to an open viewer window or opens a
 * new one.
 */
#include "app/second_instance.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/command_args.h"
#include "core/command_request.h"
#include "commands/command_context.h"
#include "commands/window_commands.h"
#include "platform/folder_test.h"
#include "platform/uri_component.h"
#include "window/main_window.h"

namespace pelura {
namespace {

// The later process was started from its own folder; "pelura photo.jpg"
// means the photo there, not in ours.
std::string resolve_against(const std::string& path, const std::string& cwd) {
  // With cwd "/home/a", "photo.jpg" becomes "/home/a/photo.jpg"; an absolute path, or any path
  // when cwd is empty, passes unchanged.
  if (path.empty() || path[0] == '/' || cwd.empty()) return path;
  return (std::filesystem::path(cwd) / path).string();
}

void open_main_window_for_second_instance(AppHandle& app, AppState& state, const std::string& encoded_path,
                                          bool is_directory) {
  CommandRequest request{"open_main_window", {{"openPath", encoded_path}, {"isDirectory", is_directory}}, "", nullptr};
  CommandContext ctx{app, state, request};
  // The body is called directly, not through the Dispatcher, so it runs at once on this thread.
  CommandArgs args(request.args, request.command);
  // The answer is dropped, errors included.
  (void)thrown_text([&] { (void)open_main_window(ctx, args); });
}

}  // namespace

Json serialize_open_path_payload(const std::string& path, bool is_directory) {
  return Json{{"path", path}, {"isDirectory", is_directory}};
}

SingleInstanceClaim claim_instance(const std::vector<std::string>& args, const std::string& identifier) {
  std::string error;
  SingleInstanceClaim claim;
  if (auto dir = single_instance_dir(error)) {
    std::error_code ec;
    // The error_code form reports failure without throwing: cwd is then empty, and a relative path
    // reaches the other side unresolved.
    std::string cwd = std::filesystem::current_path(ec).string();
    claim = claim_single_instance(*dir / (identifier + ".sock"), Handover{args, cwd});
  } else {
    claim.error = error;
  }
  if (!claim.forwarded && !claim.server) std::fprintf(stderr, "single instance: %s\n", claim.error.c_str());
  return claim;
}

void handle_second_instance(AppHandle& app, AppState& state, const std::vector<std::string>& args,
                            const std::string& cwd) {
  // args[0] is the program itself, so a launch without a path does nothing here.
  if (args.size() <= 1) return;
  std::string path = resolve_against(args[1], cwd);
  // Tested after resolving, as a relative path would be looked up in this process's own folder.
  bool is_directory = is_folder(path);
  if (auto label = find_main_window(app)) {
    app.emit_to(*label, "app-open-path", serialize_open_path_payload(path, is_directory));
    return;
  }
  // The event above carries the plain path, while this way takes it URI-encoded.
  open_main_window_for_second_instance(app, state, encode_uri_component(path), is_directory);
}

}  // namespace pelura
