/*
 * Makes a launch context and writes the recorded start-up values into it, leaving this process's
 * own environment as it is.
 */
#include "platform/linux/launch_context.h"

#include <gtk/gtk.h>

#include "platform/own_environment.h"

namespace pelura {

GAppLaunchContext* user_launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
  restore_start_environment(context);
  return context;
}

void restore_start_environment(GAppLaunchContext* context) {
  for (const auto& [name, value] : environment_at_start()) {
    // No value means the variable was unset at start, which differs from set but empty.
    if (value) g_app_launch_context_setenv(context, name.c_str(), value->c_str());
    else g_app_launch_context_unsetenv(context, name.c_str());
  }
}

}  // namespace pelura
