/*
 * Ties the shell's parts together: it owns the window registry, the router, the scheme handler and
 * the web context, and runs the GTK main loop. Creating a window picks a theme, builds a view with
 * its start script, wraps it in a ShellWindow and registers it before showing it. When a window is
 * destroyed it reports back here, and the last one to go ends the loop.
 */
#include "shell/shell_app.h"

#include "shell/bridge_rules.h"
#include "shell/event_broadcast.h"
#include "shell/navigation_policy.h"
#include "shell/page_start_script.h"
#include "shell/startup_trace.h"
#include "shell/startup_trace_points.h"
#include "shell/window_theme.h"

namespace pelura::shell {

// The context is given the address of scheme_, which is declared before web_context_ and so is
// already constructed.
ShellApp::ShellApp(const AppConfiguration& config, ShellOptions options)
    : config_(config),
      options_(std::move(options)),
      web_context_(options_.website_data_dir, options_.automation, &SchemeHandler::on_request, &scheme_) {
  if (options_.automation) automation_ = std::make_unique<AutomationSessions>(web_context_.context(), windows_);

  // The pixbuf uses the configuration's pixels without copying them, so they must outlive the
  // icon. They are 32 rows of 32 four-byte pixels, 128 bytes a row and 4096 in all.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(config_.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                             nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

ShellApp::~ShellApp() { g_clear_pointer(&loop_, g_main_loop_unref); }

int ShellApp::run() {
  if (exit_requested_) return exit_code_;
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
  return exit_code_;
}

void ShellApp::exit(int code) {
  // Stored before the loop is told to quit, since run() returns it; a later call replaces an
  // earlier code.
  exit_code_ = code;
  exit_requested_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

WebKitWebView* ShellApp::new_web_view(const std::string& label, const std::string& theme, bool trace) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The message handler is set up before the view exists, so the page's first steps already have a
  // receiver.
  if (trace) trace_page_steps(content);
  std::string source = page_start_script(label, trace, theme);
  // Only the top frame gets the script, so a frame nested in the page isn't given the window's
  // label.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  WebKitWebView* view = web_context_.new_web_view(content);
  // The view keeps its own reference to the content manager.
  g_object_unref(content);
  install_navigation_policy(view, config_);
  return view;
}

ShellWindow* ShellApp::create_window(const WindowOptions& options, std::string& error) {
  // A refused label returns before any GTK object is made, so there is nothing to undo; the caller
  // gets null and the reason in `error`.
  if (auto refusal = window_label_refusal(options.label, windows_.has(options.label))) {
    error = *refusal;
    return nullptr;
  }
  std::string theme = theme_source_ ? resolve_window_theme(theme_source_(), desktop_prefers_dark()) : "";
  // Read before add(), after which the registry is no longer empty.
  bool first = windows_.empty();
  WebKitWebView* view = new_web_view(options.label, theme, first && startup_tracing());
  // The constructor already starts loading the page. The window must be registered before control
  // returns to the main loop, or the page's first command calls would find no label.
  auto window = std::make_unique<ShellWindow>(*this, options, view);
  paint_window_background(window->gtk_window(), view, page_background(theme));
  ShellWindow& kept = windows_.add(std::move(window));
  trace_startup("window created");
  // Connected before show(), so that the first map event isn't missed.
  if (first) trace_page_load(kept);
  kept.show();
  return &kept;
}

void ShellApp::window_destroyed(ShellWindow* window) {
  // The exit follows only a successful remove(), so a window that was never registered doesn't end
  // the app.
  if (windows_.remove(window) && windows_.empty()) exit(0);
}

void ShellApp::emit(const std::string& target, const std::string& event, const Json& payload) {
  broadcast_event(windows_.web_views(), target, event, payload);
}

}  // namespace pelura::shell
