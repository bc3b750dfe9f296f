/*
 * Puts a file or a text on the desktop clipboard. For a file, a heap copy of the forms is handed
 * to GTK, which calls provide() when a program asks for one of the offered formats, and release()
 * once the clipboard's contents are replaced. Plain text needs no callbacks, as GTK stores and
 * serves it itself. Both calls need an open display.
 */
#include "platform/linux/gtk_clipboard.h"

#include <gtk/gtk.h>

namespace pelura {
namespace {

// Each number is registered with its target and comes back to provide() as info.
enum Target : guint { kGnomeCopiedFiles = 1, kUriList, kText };

struct Offer {
  FileClipboardForms forms;
};

void provide(::GtkClipboard*, GtkSelectionData* data, guint info, gpointer user_data) {
  const auto* offer = static_cast<const Offer*>(user_data);
  const std::string* bytes = nullptr;
  switch (info) {
    case kGnomeCopiedFiles: bytes = &offer->forms.gnome_copied_files; break;
    case kUriList: bytes = &offer->forms.uri_list; break;
    // Covers the text targets; GTK converts the UTF-8 path to the encoding asked for.
    default:
      gtk_selection_data_set_text(data, offer->forms.text.c_str(), static_cast<gint>(offer->forms.text.size()));
      return;
  }
  // The 8 is the unit size in bits: the data is a plain run of bytes.
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(bytes->data()),
                         static_cast<gint>(bytes->size()));
}

void release(::GtkClipboard*, gpointer user_data) { delete static_cast<Offer*>(user_data); }

std::optional<std::string> no_display_error() {
  if (!gdk_display_get_default()) return std::string("no display is open");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> GtkClipboard::set_file(const FileClipboardForms& forms) {
  if (auto err = no_display_error()) return err;
  ::GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);

  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, kGnomeCopiedFiles);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, kUriList);
  // Adds several text formats under one number, so the table's length is known only from count.
  gtk_target_list_add_text_targets(list, kText);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* offer = new Offer{forms};
  gboolean taken = gtk_clipboard_set_with_data(board, targets, static_cast<guint>(count), provide, release, offer);
  gtk_target_table_free(targets, count);
  // GTK ignores the callbacks when the clipboard is not taken, so release() will not run and the
  // offer is freed here.
  if (!taken) {
    delete offer;
    return std::string("the clipboard could not be taken");
  }
  // Lets a clipboard manager keep the copy after we exit.
  gtk_clipboard_set_can_store(board, nullptr, 0);
  return std::nullopt;
}

std::optional<std::string> GtkClipboard::set_text(const std::string& text) {
  if (auto err = no_display_error()) return err;
  ::GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, text.c_str(), static_cast<gint>(text.size()));
  gtk_clipboard_set_can_store(board, nullptr, 0);
  return std::nullopt;
}

}  // namespace pelura
