// Runs inside the web process. Large byte answers reach the page as a
// memory file sent beside the command's answer; this maps the file and copies
// it once into an ArrayBuffer for the page (the engine refuses buffers over
// memory of its own, outside its cage). The page's side:
// window.__PELURA__.sharedBytes(id).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* kMessageName = "pelura-shared-bytes";

// Answers may arrive before or after the command's own answer; either way
// the page's promise for that id gets the buffer.
constexpr const char* kPageGlue = R"JS(
(function () {
  var arrived = new Map(), waiting = new Map();
  var host = window.__PELURA__ = Object.assign(window.__PELURA__ || {}, {
    sharedBytes: function (id) {
      if (arrived.has(id)) { var b = arrived.get(id); arrived.delete(id); return Promise.resolve(b); }
      return new Promise(function (resolve) { waiting.set(id, resolve); });
    }
  });
  Object.defineProperty(host, '__deliverShared', { value: function (id, buffer) {
    var w = waiting.get(id);
    if (w) { waiting.delete(id); w(buffer); } else arrived.set(id, buffer);
  } });
})();
)JS";

constexpr const char* kContextKey = "pelura-page-context";

// Each new document of the main frame gets the glue; its context is kept on
// the page for the deliveries that follow.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* result = jsc_context_evaluate(context, kPageGlue, -1);
  g_clear_object(&result);
  g_object_set_data_full(G_OBJECT(page), kContextKey, context, g_object_unref);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) || !fds || g_unix_fd_list_get_length(fds) != 1)
    return TRUE;
  const char* id = nullptr;
  g_variant_get(params, "(&s)", &id);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  struct stat st;
  void* data = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return TRUE;
  const gsize size = static_cast<gsize>(st.st_size);

  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  JSCValue* host = context ? jsc_context_get_value(context, "__PELURA__") : nullptr;
  JSCValue* constructor = context ? jsc_context_get_value(context, "ArrayBuffer") : nullptr;
  JSCValue* buffer =
      constructor && jsc_value_is_constructor(constructor)
          ? jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE)
          : nullptr;
  gsize length = 0;
  void* target =
      buffer && jsc_value_is_array_buffer(buffer) ? jsc_value_array_buffer_get_data(buffer, &length) : nullptr;
  if (target && length == size && host && jsc_value_object_has_property(host, "__deliverShared")) {
    std::memcpy(target, data, size);
    JSCValue* r =
        jsc_value_object_invoke_method(host, "__deliverShared", G_TYPE_STRING, id, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
    g_clear_object(&r);
  }
  munmap(data, size);
  g_clear_object(&buffer);
  g_clear_object(&constructor);
  g_clear_object(&host);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
