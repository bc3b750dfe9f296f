// Files dropped on a window reach its page as "drag-drop" with their paths.
// The web view would otherwise take the drop itself and give the page File
// objects without paths, so file drops from other programs are claimed here
// before its own handlers run; drags that start inside the page stay its own.
#include "shell/drag_drop.h"

#include <gtk/gtk.h>

#include "platform/uri_list.h"
#include "shell/plugin_support.h"

namespace pelura::shell {
namespace {

struct DropSite {
  ShellApp* app;
  std::string label;
  bool awaiting_data = false;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool is_outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_outside_file_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // The view never saw this drag's motion; its leave handler must not run.
  if (is_outside_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!is_outside_file_drag(context)) return FALSE;
  static_cast<DropSite*>(data)->awaiting_data = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* site = static_cast<DropSite*>(data);
  if (!site->awaiting_data) return;
  site->awaiting_data = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");

  std::vector<std::string> paths;
  gint length = gtk_selection_data_get_length(selection);
  if (length > 0) {
    const guchar* bytes = gtk_selection_data_get_data(selection);
    paths = paths_from_uri_list(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) site->app->emit(site->label, "drag-drop", drag_drop_payload(paths));
}

void attach(ShellApp& app, ShellWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  auto* site = new DropSite{&app, window.label()};
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), site);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), site);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), site);
  g_signal_connect_data(
      view, "drag-data-received", G_CALLBACK(on_data), site,
      [](gpointer p, GClosure*) { delete static_cast<DropSite*>(p); }, GConnectFlags(0));
}

}  // namespace

Json drag_drop_payload(const std::vector<std::string>& paths) { return Json{{"paths", paths}}; }

void install_drag_drop(ShellApp& app) {
  app.add_window_created_listener([&app](ShellWindow& window) { attach(app, window); });
}

}  // namespace pelura::shell
