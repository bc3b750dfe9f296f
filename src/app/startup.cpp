#include "app/startup.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "app/dispatcher.h"
#include "app/second_instance.h"
#include "app/setup_app.h"
#include "app/shell_app_handle.h"
#include "config/app_configuration.h"
#include "folders/watch_state.h"
#include "imaging/display_prefetch.h"
#include "imaging/supported_formats.h"
#include "platform/allocator_tuning.h"
#include "platform/data_dirs.h"
#include "platform/folder_test.h"
#include "platform/launcher_environment.h"
#include "platform/linux/services.h"
#include "stores/store_files.h"
#include "stores/settings_store.h"
#include "shell/automation_plugin.h"
#include "shell/glib_executor.h"
#include "shell/plugins.h"
#include "shell/shell_app.h"
#include "shell/startup_trace.h"
#include "shell/web_context.h"

namespace pelura {
namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kConfigStack = 8u << 20;

struct ConfigJob {
  std::optional<AppConfiguration> config;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->config = build_app_context();
  } catch (...) {
    job->config.reset();
  }
  return nullptr;
}

// The configuration is built on a thread of its own with an 8 MiB stack.
std::optional<AppConfiguration> configuration_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, build_config, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(kStartupFailure);
  }
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "failed to create the generated configuration\n");
    std::exit(kStartupFailure);
  }
  return job.config;
}

// The primary monitor in device pixels (screen size times pixel ratio): a
// launch's photo is made ready for it, as pixel frames where it can be, and
// handed to the window's page fitted to the box it asks for.
std::optional<ScreenBox> primary_screen_box() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (area.width <= 0 || area.height <= 0 || scale <= 0) return std::nullopt;
  return ScreenBox{std::uint32_t(area.width * scale), std::uint32_t(area.height * scale), true};
}

bool automation_requested() {
  const char* v = std::getenv("PELURA_AUTOMATION");
  return v && std::strcmp(v, "1") == 0;
}

}  // namespace

int run(int argc, char** argv) {
  // Kept before GTK starts; GTK is never handed argv, so it parses nothing
  // out of the path to open.
  std::vector<std::string> args(argv, argv + argc);
  shell::trace_startup("main");
  // Before any thread starts and before the web view's processes inherit the environment.
  adopt_launch_environment();
  tune_process_allocator();
  export_allocator_environment();
  shell::prepare_web_engine_environment(automation_requested());

  static AppState state;
  static AppConfiguration config = *configuration_on_own_thread();
  set_app_identifier(config.identifier);
  shell::trace_startup("configuration built");

  // A later launch hands over and ends here, before any display is needed.
  SingleInstanceClaim instance = claim_instance(args, config.identifier);
  if (instance.forwarded) return 0;
  shell::trace_startup("single instance claimed");

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "failed to build the application: cannot open display\n");
    return kStartupFailure;
  }

  shell::trace_startup("gtk ready");
  shell::ShellOptions options;
  if (auto dir = app_data_dir()) options.website_data_dir = *dir / "webview";
  options.automation = automation_requested();

  shell::ShellApp shell(config, options);
  shell::trace_startup("shell created");
  shell::GlibExecutor executor(8);
  // The file to open is read, and converted where it needs to be, while the
  // window and its page start.
  if (args.size() >= 2 && has_supported_extension(args[1]) && !is_folder(args[1])) {
    // A RAW file's preview is shown first, while its development is made beside it.
    const auto screen = primary_screen_box();
    if (has_raw_extension(args[1])) executor.run_blocking(begin_preview_prefetch(args[1], screen));
    executor.run_blocking(begin_display_prefetch(args[1], screen));
  }
  ShellAppHandle app(shell);
  Dispatcher dispatcher(app, state, executor);
  // Leftovers of a save that a killed process never finished.
  executor.run_serial([] { remove_stale_temporaries(); });

  shell.set_command_handler([&](CommandRequest& request) { return dispatcher.dispatch_command(request); });
  shell.set_theme_source([] { return load_settings().theme; });
  shell::register_builtin_plugins(shell);
  if (options.automation) shell::register_automation_plugin(shell);
  install_linux_services();
  if (instance.server)
    instance.server->start([&app](Handover h) {
      shell::invoke_on_main([&app, h = std::move(h)] { handle_second_instance(app, state, h.args, h.cwd); });
    });

  app.add_window_closed_listener([](const std::string& label) { stop_watching_window(state.watch, label); });

  shell::trace_startup("services ready");
  // The window, its web view and their processes start before the loop runs.
  if (auto err = setup_app(app, args)) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return kStartupFailure;
  }
  int status = shell.run();
  // Watchers and later launches report through `app`, which ends with this function.
  instance.server.reset();
  stop_all_watchers(state.watch);
  return status;
}

}  // namespace pelura
