#include "shell/shell_window.h"

#include "shell/bridge_rules.h"
#include "shell/shell_app.h"

namespace pelura::shell {

ShellWindow::ShellWindow(ShellApp& app, const WindowOptions& options, WebKitWebView* view)
    : app_(app), label_(options.label), view_(view) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_default_size(window_, options.width, options.height);
  gtk_window_set_resizable(window_, options.resizable);
  gtk_window_set_decorated(window_, options.decorated);
  if (options.centred) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_widget_set_name(GTK_WIDGET(window_), options.label.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // The web view asks to close (an automation session, window.close()).
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  std::string uri = std::string(kOrigin) + "/" + options.url;
  webkit_web_view_load_uri(view_, uri.c_str());
}

ShellWindow::~ShellWindow() {
  if (last_press_) gdk_event_free(reinterpret_cast<GdkEvent*>(last_press_));
}

void ShellWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void ShellWindow::present() { gtk_window_present(window_); }

void ShellWindow::close() { gtk_window_close(window_); }

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
    if (w->last_press_) gdk_event_free(reinterpret_cast<GdkEvent*>(w->last_press_));
    w->last_press_ = reinterpret_cast<GdkEventButton*>(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  }
  return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->app_.window_destroyed(w);
}

}  // namespace pelura::shell
