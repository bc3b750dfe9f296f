/*
 * Attaches trace output to events of the start-up. Steps posted by the page arrive as script
 * messages, the first window's progress comes from GTK and WebKit signals, and command calls are
 * traced by wrapping their answer callback. The hooks only observe: events go on to their other
 * handlers and answers are passed on.
 */
#include "shell/startup_trace_points.h"

#include <set>
#include <string>

#include "shell/startup_trace.h"

namespace pelura::shell {
namespace {

void on_page_step(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  char* rest = nullptr;
  // "1500 ready" gives 1500 and leaves `rest` at the space, so the step is printed as "page:
  // ready"; "1500ready" is dropped. The ASCII parser expects a decimal point whatever the user's
  // locale.
  double epoch_ms = g_ascii_strtod(text, &rest);
  if (rest && *rest == ' ') trace_startup_at(("page: " + std::string(rest + 1)).c_str(), epoch_ms);
  g_free(text);
}

}  // namespace

void trace_page_steps(WebKitUserContentManager* content) {
  // Connected before the handler is registered, so that no message can arrive without a listener.
  g_signal_connect(content, "script-message-received::peluraStartup", G_CALLBACK(on_page_step), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "peluraStartup");
}

void trace_page_load(ShellWindow& window) {
  g_signal_connect(window.gtk_window(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     trace_startup("window mapped");
                     // FALSE lets GTK go on handling the event.
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window.web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) trace_startup("page committed");
                     if (event == WEBKIT_LOAD_FINISHED) trace_startup("page loaded");
                   }),
                   nullptr);
}

void trace_first_call(CommandRequest& request) {
  // Shared by all windows for the life of the process, so a command already called from one window
  // isn't traced again from another.
  static std::set<std::string> traced;
  if (!traced.insert(request.command).second) return;
  trace_startup(("first call of " + request.command).c_str());
  // The old callback is moved into the new one before the assignment replaces it. The command's
  // name is copied because the answer may come after the request is gone.
  request.respond = [respond = std::move(request.respond), command = request.command](CommandResult r) {
    trace_startup(("first answer of " + command).c_str());
    respond(std::move(r));
  };
}

}  // namespace pelura::shell
