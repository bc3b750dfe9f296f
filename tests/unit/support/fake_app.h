/*
 * Stands in for the running application so that commands can be exercised without real windows.
 * Emitted events pile up in a list under a mutex, while window, focus and exit requests land in
 * public members that a test reads or sets directly. The helpers at the end seed a window and send
 * one command through a real dispatcher, whose handlers then act on the same fake.
 */
#pragma once
// An AppHandle for tests: records events and windows instead of showing them.
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "commands/command_context.h"
#include "app/dispatcher.h"
#include "config/app_configuration.h"

namespace pelura::testing {

struct EmittedEvent {
  std::string target;  // empty: to every window
  std::string event;
  Json payload;
};

class FakeApp : public AppHandle {
 public:
  FakeApp() : config_(build_app_context()) {}

  const AppConfiguration& config() const override { return config_; }

  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({label, event, payload});
  }
  void emit_all(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({"", event, payload});
  }
  // Hands back a copy made under the lock, so a test can walk it while other threads go on
  // emitting.
  std::vector<EmittedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (auto& w : windows) labels.push_back(w.label);
    return labels;
  }
  bool window_exists(const std::string& label) override {
    return std::any_of(windows.begin(), windows.end(), [&](auto& w) { return w.label == label; });
  }
  // Empty means success; a duplicate label yields the error text and leaves the list as it was.
  std::optional<std::string> create_window(const WindowOptions& options) override {
    if (window_exists(options.label)) return "a window labelled " + options.label + " already exists";
    windows.push_back(options);
    return std::nullopt;
  }
  // Succeeds for any label, even one with no window, and logs repeats in call order.
  std::optional<std::string> focus_window(const std::string& label) override {
    focused.push_back(label);
    return std::nullopt;
  }
  void request_exit(int code) override { exit_code = code; }
  void add_window_closed_listener(std::function<void(const std::string&)> listener) override {
    closed_listeners.push_back(std::move(listener));
  }
  void close_window(const std::string& label) {
    // The window goes first, so a listener asking window_exists already gets false. Listeners run
    // even if no window matched.
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](auto& w) { return w.label == label; }),
                  windows.end());
    for (auto& l : closed_listeners) l(label);
  }

  std::vector<WindowOptions> windows;
  std::vector<std::string> focused;
  // Empty until an exit is requested; a later request overwrites the earlier code.
  std::optional<int> exit_code;
  std::vector<std::function<void(const std::string&)>> closed_listeners;

 private:
  AppConfiguration config_;
  // Guards events_ only; the public members have no lock.
  std::mutex mutex_;
  std::vector<EmittedEvent> events_;
};

// A window known to the app, as if it had been built.
inline void open_window(FakeApp& app, const std::string& label) {
  // Skips create_window, so a repeated label is not refused here.
  WindowOptions window;
  window.label = label;
  app.windows.push_back(window);
}

// Runs one command through the dispatcher, inline, and returns its answer.
inline CommandResult call(FakeApp& app, AppState& state, const std::string& name, const Json& args,
                          const std::string& label = "main") {
  InlineExecutor executor;
  Dispatcher dispatcher(app, state, executor);
  std::optional<CommandResult> answer;
  // The callback writes to a local by reference, so it must run before this function returns.
  CommandRequest request{name, args, label, [&](CommandResult r) { answer = std::move(r); }};
  if (!dispatcher.dispatch_command(request)) return CommandResult::error(unknown_command_text(name));
  return std::move(*answer);
}

}  // namespace pelura::testing
