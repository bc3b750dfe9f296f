#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_configuration.h"

namespace pelura::shell {

// What happens to a navigation request of a page.
enum class NavigationVerdict { Allow, OpenExternally, Refuse };

// Our own origin loads in the web view; http, https, mailto and tel links
// the user follows go to the system's handler; everything else is refused.
NavigationVerdict judge_navigation(const std::string& uri, bool user_gesture);

// The page's start document, loaded when a window would otherwise be left
// without the page.
inline constexpr const char* kStartDocument = "pelura://localhost/index.html";

// True when a URI of our origin names one of the page's own documents (an
// embedded HTML file; the query and fragment are the page's own business).
bool is_page_document(const AppConfiguration& config, const std::string& uri);

// Connects the policy to a web view; `config` outlives the view.
void install_navigation_policy(WebKitWebView* view, const AppConfiguration& config);

}  // namespace pelura::shell
