/*
 * Sets up the web engine in two stages. The environment is prepared first, since the engine's
 * processes inherit it; then one context is built with its data store and our scheme. Views are
 * made from that context, so they share its data and scheme handler, and each gets the same
 * settings, some of them switched by environment variables.
 */
#include "shell/web_context.h"

#include <cstdlib>

#include "platform/gpu_probe.h"
#include "platform/own_environment.h"
#include "shell/bridge_rules.h"
#include "shell/engine_environment.h"
#include "shell/web_extension_dir.h"

namespace pelura::shell {

void prepare_web_engine_environment(bool automation) {
  for (const auto& [name, value] : engine_environment(automation, has_gpu_render_node(), ::getenv))
    set_own_environment(name, value);
}

WebContext::WebContext(const std::filesystem::path& website_data_dir, bool automation,
                       WebKitURISchemeRequestCallback on_request, gpointer data)
    : automation_(automation) {
  // An ephemeral manager writes nothing to disk. With a directory given, the cache goes into its
  // "cache" subfolder, so website data and cache stay under one root.
  if (website_data_dir.empty()) {
    data_manager_ = webkit_website_data_manager_new_ephemeral();
  } else {
    auto data_dir = website_data_dir.string();
    auto cache_dir = (website_data_dir / "cache").string();
    data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                    cache_dir.c_str(), nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  // Set before any view exists, because the engine reads the directory when it starts a web
  // process.
  if (auto dir = web_extension_dir()) webkit_web_context_set_web_extensions_directory(context_, dir->c_str());
  // This model keeps caching to a minimum, which suits pages served from memory.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // No destroy function is passed, so `data` stays the caller's and must remain valid while
  // requests can arrive.
  webkit_web_context_register_uri_scheme(context_, kScheme, on_request, data, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Marks the scheme as secure, as https is, so that using it from a secure page doesn't count as
  // mixed content. The next call lets cross-origin requests be made to it under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

WebKitWebView* WebContext::new_web_view(WebKitUserContentManager* content) const {
  // These three properties can be set only at construction, so the view is made with g_object_new
  // and not configured afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "is-controlled-by-automation", automation_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Only the variable's presence counts, so even PELURA_DEVTOOLS=0 turns the tools on; the console
  // switch below works the same way.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("PELURA_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("PELURA_CONSOLE") != nullptr);
  // Keeps scripts from opening windows without a user's action.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return view;
}

}  // namespace pelura::shell
