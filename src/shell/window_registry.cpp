/*
 * Owns the open windows in a map keyed by label and tells listeners of changes, in the order they
 * were added. A window is in the map before its created listeners run and out of it before its
 * closed listeners run, so a lookup made from a listener sees the new state.
 */
#include "shell/window_registry.h"

namespace pelura::shell {

WindowRegistry::~WindowRegistry() {
  // Windows are torn down with the process; dropping them here would run
  // their close notifications after the loop has gone.
  for (auto& [label, window] : windows_) window.release();
}

ShellWindow& WindowRegistry::add(std::unique_ptr<ShellWindow> window) {
  // Taken before the move below, which leaves the parameter empty; the window object itself does
  // not move.
  ShellWindow& kept = *window;
  windows_[kept.label()] = std::move(window);
  for (auto& listener : created_listeners_) listener(kept);
  return kept;
}

bool WindowRegistry::remove(ShellWindow* window) {
  auto it = windows_.find(window->label());
  // Comparing the pointer as well keeps a different window that now holds the same label.
  if (it == windows_.end() || it->second.get() != window) return false;
  // Held here until the function returns, so the window outlives its map entry and is destroyed
  // after the listeners have run.
  std::unique_ptr<ShellWindow> owned = std::move(it->second);
  windows_.erase(it);
  std::string label = owned->label();
  for (auto& listener : closed_listeners_) listener(label);
  return true;
}

ShellWindow* WindowRegistry::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* WindowRegistry::find(WebKitWebView* view) const {
  for (auto& [label, window] : windows_)
    if (window->web_view() == view) return window.get();
  return nullptr;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> labels;
  for (auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::vector<WebKitWebView*> WindowRegistry::web_views() const {
  std::vector<WebKitWebView*> views;
  for (auto& [label, window] : windows_) views.push_back(window->web_view());
  return views;
}

}  // namespace pelura::shell
