#pragma once
// What a command body may ask of the running application (the "app" host
// parameter): events, windows, exit, configuration. Implemented over the shell
// in src/shell; tests use a fake.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/window_options.h"

namespace pelura {

struct AppConfiguration;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const AppConfiguration& config() const = 0;

  // Thread-safe; delivery happens on the main thread, in call order.
  // An event to one label reaches that window's own listeners and every
  // page's global listeners; an event to all reaches every listener.
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  virtual void emit_all(const std::string& event, const Json& payload) = 0;

  // Main thread only from here on.
  // Labels of the open windows, a snapshot in no defined order.
  virtual std::vector<std::string> window_labels() = 0;
  virtual bool window_exists(const std::string& label) = 0;
  // Builds and shows a window; an error text when it can't be built.
  virtual std::optional<std::string> create_window(const WindowOptions& options) = 0;
  virtual std::optional<std::string> focus_window(const std::string& label) = 0;
  // Ends the event loop; the process exits with `code`.
  virtual void request_exit(int code) = 0;
  // Called on the main thread after a window has closed.
  virtual void add_window_closed_listener(std::function<void(const std::string& label)> listener) = 0;
};

}  // namespace pelura
