/*
 * Opens URLs and files with their default application and shows files in the file manager. The two
 * open calls launch a URI and return the error text at once. Revealing is asynchronous: a
 * heap-allocated request travels with the D-Bus call to its callback, which reports success or
 * falls back to launching the parent folder.
 */
#include "platform/linux/gio_opener.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/linux/launch_context.h"

namespace pelura {
namespace {

// Past this wait the call fails and the parent folder is opened instead.
constexpr int kRevealTimeoutMs = 10000;

std::optional<std::string> launch_default(const char* uri) {
  GAppLaunchContext* context = user_launch_context();
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri, context, &error);
  g_object_unref(context);
  if (ok) return std::nullopt;
  std::string text = error ? error->message : "the default application could not be started";
  if (error) g_error_free(error);
  return text;
}

std::string uri_of(GFile* file) {
  char* uri = g_file_get_uri(file);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

struct RevealRequest {
  std::string parent_uri;
  std::function<void(std::optional<std::string>)> done;
};

void show_items_answered(GObject* source, GAsyncResult* result, gpointer user_data) {
  // Takes back the ownership that reveal() gave up with release(), so the request is freed on both
  // paths below.
  std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(user_data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    request->done(std::nullopt);
    return;
  }
  g_error_free(error);
  request->done(launch_default(request->parent_uri.c_str()));
}

}  // namespace

std::optional<std::string> GioOpener::open_url(const std::string& url) { return launch_default(url.c_str()); }

std::optional<std::string> GioOpener::open_path(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  std::string uri = uri_of(file);
  g_object_unref(file);
  return launch_default(uri.c_str());
}

void GioOpener::reveal(const std::string& path, std::function<void(std::optional<std::string>)> done) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  auto request = std::make_unique<RevealRequest>();
  // The root folder has no parent, so it stands in for itself.
  request->parent_uri = uri_of(parent ? parent : file);
  request->done = std::move(done);
  std::string uri = uri_of(file);
  if (parent) g_object_unref(parent);
  g_object_unref(file);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus, done runs before reveal() returns.
  if (!bus) {
    request->done(launch_default(request->parent_uri.c_str()));
    return;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  // The variant copies the strings, so uri and uris need not outlive this function, though the
  // answer comes later.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kRevealTimeoutMs, nullptr, show_items_answered, request.release());
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

}  // namespace pelura
