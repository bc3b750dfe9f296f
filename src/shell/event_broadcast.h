#pragma once
// Events from the host to the pages.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/json.h"

namespace pelura::shell {

// Main thread. Every page in `views` receives the event with its target, so
// a targeted event fires only that window's own listeners (and every page's
// global ones); an empty target is for every window.
void broadcast_event(const std::vector<WebKitWebView*>& views, const std::string& target, const std::string& event,
                     const Json& payload);

}  // namespace pelura::shell
