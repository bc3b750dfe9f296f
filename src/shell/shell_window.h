#pragma once
// One top-level window holding one web view that shows the embedded page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/window_options.h"

namespace pelura::shell {

class ShellApp;

class ShellWindow {
 public:
  ShellWindow(ShellApp& app, const WindowOptions& options, WebKitWebView* view);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  ShellApp& app() const { return app_; }

  void show();
  void present();
  void close();

  // The last primary-button press on the web view, kept so a drag of the
  // undecorated window can start from the page's title bar.
  const GdkEventButton* last_button_press() const { return last_press_; }

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

  ShellApp& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkEventButton* last_press_ = nullptr;
  gint64 last_page_end_us_ = 0;
};

}  // namespace pelura::shell
