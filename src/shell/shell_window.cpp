/*
 * Wraps a GTK window around one web view and loads the page into it from the constructor, though
 * the window stays hidden until show(). Signal handlers get the object as their data pointer, so
 * it must live until the GTK window is destroyed. That destruction is reported to the app, which
 * drops the window from its registry. The handlers also keep the last mouse press for window drags
 * and reload a page whose process has died.
 */
#include "shell/shell_window.h"

#include <cstdio>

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
  // The container takes over the view's floating reference, so the view lives as long as the
  // window holds it.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // The web view asks to close (an automation session, window.close()).
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // options.url is relative to our origin and is written without a leading slash, which is added
  // here.
  std::string uri = std::string(kOrigin) + "/" + options.url;
  webkit_web_view_load_uri(view_, uri.c_str());
}

ShellWindow::~ShellWindow() {
  if (last_press_) gdk_event_free(reinterpret_cast<GdkEvent*>(last_press_));
}

void ShellWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void ShellWindow::present() { gtk_window_present(window_); }

// Asks as the title bar's close button would; the clean-up runs later, when the destroy signal
// reaches on_destroy.
void ShellWindow::close() { gtk_window_close(window_); }

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // GTK reports a double click as a further event of another type, so only plain presses are kept.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
    if (w->last_press_) gdk_event_free(reinterpret_cast<GdkEvent*>(w->last_press_));
    // GTK owns the event only for the length of this call, so a copy is kept. The copy before it
    // is freed first, and the destructor frees the last one.
    w->last_press_ = reinterpret_cast<GdkEventButton*>(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  }
  // FALSE passes the press on to the web view, so the page still receives it.
  return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // The registry owns this object and may free it during the call, so nothing may use `w`
  // afterwards.
  w->app_.window_destroyed(w);
}

// A page whose process ended is loaded again rather than left blank; one that
// ends again within ten seconds of the last end stays ended.
void ShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  constexpr gint64 kReloadGapUs = 10 * G_USEC_PER_SEC;
  // An end the program asked for is neither reloaded nor counted as the last end.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* w = static_cast<ShellWindow*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  // The monotonic clock isn't moved by changes to the system time, which could otherwise distort
  // the gap.
  const gint64 now = g_get_monotonic_time();
  // Zero means the page has not ended before. Ends at 60 s and 65 s reload once, as the second gap
  // is only 5 s; ends at 60 s and 71 s reload both times.
  const bool reload = w->last_page_end_us_ == 0 || now - w->last_page_end_us_ > kReloadGapUs;
  // Updated only after the comparison, which would otherwise measure a gap of zero.
  w->last_page_end_us_ = now;
  std::fprintf(stderr, "pelura: the page of window %s %s%s\n", w->label_.c_str(), why,
               reload ? "; loading it again" : " again");
  if (reload) webkit_web_view_reload(view);
}

}  // namespace pelura::shell
