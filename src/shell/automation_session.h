#pragma once
// Lets a WebDriver session drive the windows (PELURA_AUTOMATION=1).
#include <webkit2/webkit2.h>

#include "shell/window_registry.h"

namespace pelura::shell {

class AutomationSessions {
 public:
  // Allows automation on `context`; `windows` outlives this.
  AutomationSessions(WebKitWebContext* context, const WindowRegistry& windows);
  AutomationSessions(const AutomationSessions&) = delete;
  AutomationSessions& operator=(const AutomationSessions&) = delete;

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  const WindowRegistry& windows_;
  bool handed_over_ = false;
};

}  // namespace pelura::shell
