/*
 * Lets command bodies reach the shell through the AppHandle interface alone. The queries forward
 * straight to the shell on the calling thread, while emit_to and emit_all go by way of the main
 * thread.
 */
#pragma once
// The application handle of command bodies, over our web-view shell.
#include "core/app_handle.h"
#include "shell/shell_app.h"

namespace pelura {

class ShellAppHandle : public AppHandle {
 public:
  explicit ShellAppHandle(shell::ShellApp& shell) : shell_(shell) {}

  const AppConfiguration& config() const override { return shell_.config(); }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void emit_all(const std::string& event, const Json& payload) override;
  std::vector<std::string> window_labels() override { return shell_.window_labels(); }
  bool window_exists(const std::string& label) override { return shell_.find_window(label) != nullptr; }
  std::optional<std::string> create_window(const WindowOptions& options) override;
  std::optional<std::string> focus_window(const std::string& label) override;
  void request_exit(int code) override;
  void add_window_closed_listener(std::function<void(const std::string&)> listener) override {
    shell_.add_window_closed_listener(std::move(listener));
  }

 private:
  // Borrowed: the shell must outlive this handle and an exit timer started by request_exit, which
  // keeps a pointer to it.
  shell::ShellApp& shell_;
};

}  // namespace pelura
