#include "shell/navigation_policy.h"

#include <gio/gio.h>

#include "platform/linux/launch_context.h"
#include "shell/bridge_rules.h"

namespace pelura::shell {
namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A link the page may not follow opens in the user's default application.
void open_for_user(const char* uri) {
  GAppLaunchContext* context = user_launch_context();
  g_app_info_launch_default_for_uri_async(uri, context, nullptr, nullptr, nullptr);
  g_object_unref(context);
}

// Loads the start document once the refused navigation is out of the way.
void return_to_page(WebKitWebView* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(data), kStartDocument);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer config) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  NavigationVerdict verdict = judge_navigation(uri, gesture);
  if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Anything but the page's own documents would leave a window without
    // the page in it: the page stays as it is, or, when the window doesn't
    // show it yet, gets the start document.
    const auto& app_config = *static_cast<const AppConfiguration*>(config);
    if (!is_page_document(app_config, uri)) {
      webkit_policy_decision_ignore(decision);
      const char* current = webkit_web_view_get_uri(view);
      if (!current || !is_page_document(app_config, current)) return_to_page(view);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == NavigationVerdict::OpenExternally) open_for_user(uri.c_str());
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page draws its own context menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

// window.open and target=_blank never make a web view of their own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && judge_navigation(uri, true) == NavigationVerdict::OpenExternally) open_for_user(uri);
  return nullptr;
}

}  // namespace

NavigationVerdict judge_navigation(const std::string& uri, bool user_gesture) {
  if (uri == kOrigin || is_origin_resource(uri)) return NavigationVerdict::Allow;
  if (user_gesture && (starts_with(uri, "http://") || starts_with(uri, "https://") || starts_with(uri, "mailto:") ||
                       starts_with(uri, "tel:")))
    return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

bool is_page_document(const AppConfiguration& config, const std::string& uri) {
  std::string origin = std::string(kOrigin);
  if (!starts_with(uri, origin.c_str())) return false;
  std::string path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  const EmbeddedAsset* asset = find_page_asset(config, path);
  return asset && starts_with(asset->mime, "text/html");
}

void install_navigation_policy(WebKitWebView* view, const AppConfiguration& config) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<AppConfiguration*>(&config));
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace pelura::shell
