#pragma once
// Requests of our scheme: the embedded page's files, and command calls
// (their bodies read here) handed to the router as command requests.
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_configuration.h"
#include "shell/bridge_router.h"
#include "shell/window_registry.h"

namespace pelura::shell {

class SchemeHandler {
 public:
  // All three outlive the handler.
  SchemeHandler(const AppConfiguration& config, const WindowRegistry& windows, const BridgeRouter& router)
      : config_(config), windows_(windows), router_(router) {}
  SchemeHandler(const SchemeHandler&) = delete;
  SchemeHandler& operator=(const SchemeHandler&) = delete;

  // The engine's callback; `self` is the handler.
  static void on_request(WebKitURISchemeRequest* request, gpointer self);

 private:
  void serve_asset(WebKitURISchemeRequest* request, const std::string& path) const;
  void serve_command(WebKitURISchemeRequest* request, const std::string& path) const;

  const AppConfiguration& config_;
  const WindowRegistry& windows_;
  const BridgeRouter& router_;
};

}  // namespace pelura::shell
