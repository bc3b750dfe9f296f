/*
 * Connects WebKitGTK automation to the shell's windows. The constructor allows automation on the
 * context and waits for a session; on_started then describes the application to it and connects
 * the handler that hands out an existing web view. Both signals carry this object as a raw
 * pointer, so it must live as long as they can fire.
 */
#include "shell/automation_session.h"

#include "window/window_labels.h"

namespace pelura::shell {

AutomationSessions::AutomationSessions(WebKitWebContext* context, const WindowRegistry& windows) : windows_(windows) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_started), this);
}

void AutomationSessions::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Pelura");
  webkit_application_info_set_version(info, PELURA_VERSION_MAJOR, PELURA_VERSION_MINOR, PELURA_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  // Drops only the reference made by webkit_application_info_new; the session holds its own.
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

// The session's first browsing context is the window that start-up opened;
// later requests get a new viewer-less window of their own.
WebKitWebView* AutomationSessions::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* sessions = static_cast<AutomationSessions*>(self);
  // With no window open the flag stays unset, so a later request can still get a view, and front()
  // below never meets an empty list.
  if (sessions->handed_over_ || sessions->windows_.empty()) return nullptr;
  sessions->handed_over_ = true;
  if (ShellWindow* main = sessions->windows_.find(kMainLabel)) return main->web_view();
  return sessions->windows_.web_views().front();
}

}  // namespace pelura::shell
