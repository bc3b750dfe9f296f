#pragma once
// The web-view shell: windows by label, the embedded page served from
// memory over our own URI scheme, the command bridge and events.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/command_result.h"
#include "core/json.h"
#include "config/app_configuration.h"
#include "shell/bridge_router.h"
#include "shell/bridge_rules.h"
#include "shell/shell_window.h"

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
    closed_listeners_.push_back(std::move(listener));
  }
  void add_window_created_listener(std::function<void(ShellWindow&)> listener) {
    created_listeners_.push_back(std::move(listener));
  }

  // Runs `setup` once the loop is ready, then the loop; returns the exit code.
  int run(std::function<void()> setup);
  void exit(int code);

  ShellWindow* create_window(const WindowOptions& options, std::string& error);
  ShellWindow* find_window(const std::string& label) const;
  ShellWindow* find_window(WebKitWebView* view) const;
  std::vector<std::string> window_labels() const;

  // Main thread. An empty target sends to every window; otherwise every page
  // receives it with the target so only that window's own listeners fire.
  void emit(const std::string& target, const std::string& event, const Json& payload);

  // Called by ShellWindow.
  void window_destroyed(ShellWindow* window);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);

  void serve_asset(WebKitURISchemeRequest* request, const std::string& path);
  void serve_command(WebKitURISchemeRequest* request, const std::string& path);
  WebKitWebView* new_web_view(const std::string& label, const std::string& theme, bool trace);
  static void trace_page_load(ShellWindow* window);

  const AppConfiguration& config_;
  ShellOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  BridgeRouter router_;
  std::function<std::string()> theme_source_;
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  std::vector<std::function<void(const std::string&)>> closed_listeners_;
  std::vector<std::function<void(ShellWindow&)>> created_listeners_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool handed_to_automation_ = false;
};

}  // namespace pelura::shell
