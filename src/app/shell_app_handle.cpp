/*
 * Carries out the handle's calls on the shell: events are passed to the main thread, window calls
 * run directly on the caller's, and exit is put on a timer. Window failures come back as text,
 * with nullopt for success.
 */
#include "app/shell_app_handle.h"

#include <glib.h>

#include "shell/glib_executor.h"

namespace pelura {

void ShellAppHandle::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // The strings are captured by value, as the caller's may be gone when the job runs; the handle
  // itself is captured as a pointer and must outlive queued jobs.
  shell::invoke_on_main([this, label, event, payload] { shell_.emit(label, event, payload); });
}

void ShellAppHandle::emit_all(const std::string& event, const Json& payload) {
  // An empty label stands for all windows.
  shell::invoke_on_main([this, event, payload] { shell_.emit("", event, payload); });
}

std::optional<std::string> ShellAppHandle::create_window(const WindowOptions& options) {
  std::string error;
  if (!shell_.create_window(options, error)) return error;
  return std::nullopt;
}

std::optional<std::string> ShellAppHandle::focus_window(const std::string& label) {
  shell::ShellWindow* window = shell_.find_window(label);
  if (!window) return "window not found: " + label;
  window->present();
  return std::nullopt;
}

// Deferred a little, so the answer of the command that asked reaches its page.
void ShellAppHandle::request_exit(int code) {
  auto* data = new std::pair<shell::ShellApp*, int>(&shell_, code);
  // Fires once, after 100 ms or later; the last callback frees the pair when the source is
  // removed.
  g_timeout_add_full(
      G_PRIORITY_LOW, 100,
      [](gpointer p) {
        auto* d = static_cast<std::pair<shell::ShellApp*, int>*>(p);
        d->first->exit(d->second);
        return G_SOURCE_REMOVE;
      },
      data, [](gpointer p) { delete static_cast<std::pair<shell::ShellApp*, int>*>(p); });
}

}  // namespace pelura
