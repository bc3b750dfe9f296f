#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace pelura::shell {

// What happens to a navigation request of a page.
enum class NavigationVerdict { Allow, OpenExternally, Refuse };

// Our own origin loads in the web view; http, https, mailto and tel links
// the user follows go to the system's handler; everything else is refused.
NavigationVerdict judge_navigation(const std::string& uri, bool user_gesture);

// Connects the policy to a web view.
void install_navigation_policy(WebKitWebView* view);

}  // namespace pelura::shell
