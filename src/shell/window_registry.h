#pragma once
// The open windows by label, and who hears of a window made or closed.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell_window.h"

namespace pelura::shell {

class WindowRegistry {
 public:
  ~WindowRegistry();

  void add_created_listener(std::function<void(ShellWindow&)> listener) {
    created_listeners_.push_back(std::move(listener));
  }
  void add_closed_listener(std::function<void(const std::string&)> listener) {
    closed_listeners_.push_back(std::move(listener));
  }

  bool has(const std::string& label) const { return windows_.count(label) > 0; }
  bool empty() const { return windows_.empty(); }
  std::size_t size() const { return windows_.size(); }

  // Keeps the window under its label and tells the created listeners.
  ShellWindow& add(std::unique_ptr<ShellWindow> window);
  // Drops a window that has gone and tells the closed listeners; false when
  // it was not kept here.
  bool remove(ShellWindow* window);

  ShellWindow* find(const std::string& label) const;
  ShellWindow* find(WebKitWebView* view) const;
  // In label order.
  std::vector<std::string> labels() const;
  std::vector<WebKitWebView*> web_views() const;

 private:
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  std::vector<std::function<void(ShellWindow&)>> created_listeners_;
  std::vector<std::function<void(const std::string&)>> closed_listeners_;
};

}  // namespace pelura::shell
