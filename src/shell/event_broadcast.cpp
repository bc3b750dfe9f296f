/*
 * Delivers a host event by running one small script in each page, with the event's parts as
 * arguments.
 */
#include "shell/event_broadcast.h"

#include "shell/bridge_text.h"

namespace pelura::shell {

void broadcast_event(const std::vector<WebKitWebView*>& views, const std::string& target, const std::string& event,
                     const Json& payload) {
  // Its free names are the dictionary keys below. A page without the deliver function skips the
  // event.
  static const char* kDeliver =
      "if (window.__PELURA__ && window.__PELURA__.deliver) window.__PELURA__.deliver(event, target, payload);";
  std::string payload_text = json_text(payload);
  for (WebKitWebView* view : views) {
    GVariantDict dict;
    // Rebuilt for each view, because the call consumes the finished dictionary.
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "event", "s", event.c_str());
    g_variant_dict_insert(&dict, "target", "s", target.c_str());
    g_variant_dict_insert(&dict, "payload", "s", payload_text.c_str());
    webkit_web_view_call_async_javascript_function(view, kDeliver, -1, g_variant_dict_end(&dict), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }
}

}  // namespace pelura::shell
