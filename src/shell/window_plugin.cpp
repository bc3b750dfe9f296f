// Window operations of the page's own title bar, and the inner-size event it
// listens to.
#include <gtk/gtk.h>

#include "shell/plugin_support.h"
#include "shell/resize_border.h"

namespace pelura::shell {
namespace {

using WindowOp = std::function<CommandResult(ShellWindow&, const CommandArgs&)>;

// Registers a window operation under the plugin's prefix, so "minimize" is called as
// "plugin:window|minimize". The body works on the window the request came from, and whatever it
// returns becomes the answer. The handler holds the app by reference, so the app must outlive it.
void add(ShellApp& app, const char* op, WindowOp body) {
  app.register_plugin(std::string("plugin:window|") + op,
                      with_args(op, [&app, body](CommandRequest& request, const CommandArgs& args) {
                        request.respond(body(calling_window(app, request), args));
                      }));
}

// A window that is not realized has no GdkWindow yet and reads as having no state flags, so
// "is_fullscreen" answers false for it.
GdkWindowState window_state(ShellWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// After the answer has gone out: closing destroys the web view that asked.
void close_later(ShellApp& app, const std::string& label) {
  // Carries the label, not a window pointer: the window may be gone by the time the idle callback
  // runs, and the lookup there then simply finds nothing.
  auto* data = new std::pair<ShellApp*, std::string>(&app, label);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) {
        auto* d = static_cast<std::pair<ShellApp*, std::string>*>(p);
        if (ShellWindow* w = d->first->find_window(d->second)) w->close();
        // Runs once; removing the source also triggers the destroy notify below, which frees the
        // pair.
        return G_SOURCE_REMOVE;
      },
      data, [](gpointer p) { delete static_cast<std::pair<ShellApp*, std::string>*>(p); });
}

// The command itself brings no pointer event, so the button, root position and time of the
// window's last press stand behind the drag that GTK asks the window manager to start.
CommandResult start_dragging(ShellWindow& w, const CommandArgs&) {
  const GdkEventButton* press = w.last_button_press();
  if (!press) return CommandResult::error("no pointer press to drag the window with");
  gtk_window_begin_move_drag(w.gtk_window(), static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                             static_cast<gint>(press->y_root), press->time);
  return CommandResult::null();
}

// --- edges of the undecorated window and its size event ---

struct WindowChrome {
  ShellApp* app;
  std::string label;
  // -1 means that no allocation has been seen yet; on_view_allocated relies on it to tell the
  // first size from a change.
  int width = -1, height = -1;
  // Set while our own cursor is shown, so that it is cleared once on leaving the border and other
  // moves leave the cursor alone.
  bool resize_cursor = false;
};

// A maximized, fullscreen or tiled window has its size set by the window manager, so its border
// takes no resize even when the window is resizable in general.
bool can_resize(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  return gtk_window_get_resizable(window) &&
         !(state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED));
}

// The point and the allocated size are both the view's, so the border is measured along the edges
// of the web view. None means the pointer belongs to the page.
std::optional<ResizeEdge> edge_under(GtkWidget* view, double x, double y) {
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(view));
  if (!can_resize(window)) return std::nullopt;
  return resize_edge_at(x, y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view));
}

// on_edge_press casts a ResizeEdge straight to GdkWindowEdge and cursor_name uses it as an index,
// so both enums must number the edges alike. The first, a middle and the last value (0, 4 and 7)
// are pinned here.
static_assert(static_cast<int>(ResizeEdge::NorthWest) == GDK_WINDOW_EDGE_NORTH_WEST &&
              static_cast<int>(ResizeEdge::East) == GDK_WINDOW_EDGE_EAST &&
              static_cast<int>(ResizeEdge::SouthEast) == GDK_WINDOW_EDGE_SOUTH_EAST);

const char* cursor_name(ResizeEdge edge) {
  // In the order of the enum: East is 4 and gives "e-resize". Reordering the names would show the
  // wrong cursor without any compile error.
  static const char* names[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                "e-resize",  "sw-resize", "s-resize",  "se-resize"};
  return names[static_cast<int>(edge)];
}

gboolean on_edge_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto* chrome = static_cast<WindowChrome*>(data);
  auto edge = edge_under(view, event->x, event->y);
  GdkWindow* gdk = event->window;
  if (edge) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(*edge));
    gdk_window_set_cursor(gdk, cursor);
    // The GDK window keeps its own reference to the cursor, so ours is dropped here. The cursor is
    // null when the theme has none of that name.
    if (cursor) g_object_unref(cursor);
    chrome->resize_cursor = true;
  } else if (chrome->resize_cursor) {
    gdk_window_set_cursor(gdk, nullptr);
    chrome->resize_cursor = false;
  }
  return FALSE;  // the page still sees the pointer move
}

gboolean on_edge_press(GtkWidget* view, GdkEventButton* event, gpointer) {
  // GDK reports a double click as further events of other types; those and the other buttons go on
  // to the page.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  auto edge = edge_under(view, event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(view)), static_cast<GdkWindowEdge>(*edge),
                               static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;  // a press on the border is the window's, not the page's
}

void on_view_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* chrome = static_cast<WindowChrome*>(data);
  // GTK may allocate the same size again, which is no resize for the page.
  if (allocation->width == chrome->width && allocation->height == chrome->height) return;
  // Must be read before the width is overwritten. A first allocation of 800x600 is recorded
  // silently; a later one of 1024x600 is sent as "window-resized".
  bool first = chrome->width < 0;
  chrome->width = allocation->width;
  chrome->height = allocation->height;
  if (!first)
    chrome->app->emit(chrome->label, "window-resized", {{"width", chrome->width}, {"height", chrome->height}});
}

void attach_chrome(ShellApp& app, ShellWindow& window) {
  // One record is shared by the three handlers below. The "size-allocate" connection owns it and
  // deletes it when its closure goes, so that handler must not be disconnected while the other two
  // stay connected.
  auto* chrome = new WindowChrome{&app, window.label()};
  GtkWidget* view = GTK_WIDGET(window.web_view());
  // GDK delivers motion and press events just to widgets whose event mask asks for them.
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_edge_motion), chrome);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_edge_press), chrome);
  g_signal_connect_data(
      view, "size-allocate", G_CALLBACK(on_view_allocated), chrome,
      [](gpointer p, GClosure*) { delete static_cast<WindowChrome*>(p); }, GConnectFlags(0));
}

}  // namespace

void register_window_plugin(ShellApp& app) {
  add(app, "is_fullscreen", [](ShellWindow& w, const CommandArgs&) {
    return CommandResult::json((window_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  });
  add(app, "is_maximized", [](ShellWindow& w, const CommandArgs&) {
    // gboolean is an int; the cast hands over a real boolean.
    return CommandResult::json(static_cast<bool>(gtk_window_is_maximized(w.gtk_window())));
  });
  add(app, "minimize", [](ShellWindow& w, const CommandArgs&) {
    gtk_window_iconify(w.gtk_window());
    return CommandResult::null();
  });
  add(app, "toggle_maximize", [](ShellWindow& w, const CommandArgs&) {
    toggle_maximize(w.gtk_window());
    return CommandResult::null();
  });
  // The title bar's double click: only a window that can be resized.
  add(app, "internal_toggle_maximize", [](ShellWindow& w, const CommandArgs&) {
    if (gtk_window_get_resizable(w.gtk_window())) toggle_maximize(w.gtk_window());
    return CommandResult::null();
  });
  add(app, "close", [&app](ShellWindow& w, const CommandArgs&) {
    // Only schedules the closing, so the null answer below is sent while the web view still
    // exists.
    close_later(app, w.label());
    return CommandResult::null();
  });
  add(app, "set_focus", [](ShellWindow& w, const CommandArgs&) {
    w.present();
    return CommandResult::null();
  });
  add(app, "set_title", [](ShellWindow& w, const CommandArgs& args) {
    gtk_window_set_title(w.gtk_window(), args.string("title").c_str());
    return CommandResult::null();
  });
  add(app, "start_dragging", start_dragging);

  // The border and size handlers need a window's web view, so they are attached as each window is
  // created.
  app.add_window_created_listener([&app](ShellWindow& window) { attach_chrome(app, window); });
}

}  // namespace pelura::shell
