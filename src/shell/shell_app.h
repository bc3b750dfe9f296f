#pragma once
// The web-view shell: windows by label, the embedded page served from
// memory over our own URI scheme, the command bridge and events.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "config/app_configuration.h"
#include "shell/automation_session.h"
#include "shell/bridge_router.h"
#include "shell/scheme_handler.h"
#include "shell/shell_window.h"
#include "shell/web_context.h"
#include "shell/window_registry.h"

namespace pelura::shell {

struct ShellOptions {
  std::filesystem::path website_data_dir;  // local storage survives restarts; empty: kept in memory
  bool automation = false;                 // let a WebDriver session drive the windows
};

class ShellApp {
 public:
  ShellApp(const AppConfiguration& config, ShellOptions options);
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  const AppConfiguration& config() const { return config_; }

  void set_command_handler(CommandHandler handler) { router_.set_command_handler(std::move(handler)); }
  // Operations of the shell itself, e.g. "plugin:window|minimize".
  void register_plugin(const std::string& name, PluginHandler handler) {
    router_.register_plugin(name, std::move(handler));
  }
  // The stored theme preference ("system", "light", "dark"), asked for as
  // each window is made so its first frames already show the page's colours.
  void set_theme_source(std::function<std::string()> source) { theme_source_ = std::move(source); }
  void add_window_closed_listener(std::function<void(const std::string&)> listener) {
    windows_.add_closed_listener(std::move(listener));
  }
  void add_window_created_listener(std::function<void(ShellWindow&)> listener) {
    windows_.add_created_listener(std::move(listener));
  }

  // Runs the loop until the last window closes; returns the exit code.
  int run();
  void exit(int code);

  ShellWindow* create_window(const WindowOptions& options, std::string& error);
  ShellWindow* find_window(const std::string& label) const { return windows_.find(label); }
  ShellWindow* find_window(WebKitWebView* view) const { return windows_.find(view); }
  std::vector<std::string> window_labels() const { return windows_.labels(); }

  // Main thread. An empty target sends to every window; otherwise every page
  // receives it with the target so only that window's own listeners fire.
  void emit(const std::string& target, const std::string& event, const Json& payload);

  // Called by ShellWindow.
  void window_destroyed(ShellWindow* window);

 private:
  WebKitWebView* new_web_view(const std::string& label, const std::string& theme, bool trace);

  const AppConfiguration& config_;
  ShellOptions options_;
  WindowRegistry windows_;
  BridgeRouter router_;
  SchemeHandler scheme_{config_, windows_, router_};
  WebContext web_context_;
  std::unique_ptr<AutomationSessions> automation_;
  std::function<std::string()> theme_source_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  // An exit asked for before the loop runs ends it at once.
  bool exit_requested_ = false;
};

}  // namespace pelura::shell
