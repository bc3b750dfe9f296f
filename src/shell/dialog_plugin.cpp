// Native open and message dialogs, modal to the calling window. Each is
// answered from its "response" signal, so the main loop keeps serving the
// other windows while a dialog is up.
#include <gtk/gtk.h>

#include "platform/file_filter.h"
#include "shell/plugin_support.h"

namespace pelura::shell {
namespace {

struct FilterSpec {
  std::string name;
  std::vector<std::string> extensions;
};

// Options that are absent or null keep these defaults.
struct OpenOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::vector<FilterSpec> filters;
};

// Checks each option's type before converting it; the code after an args.fail call counts on that
// call not returning.
OpenOptions read_open_options(const CommandArgs& args) {
  OpenOptions o;
  const Json& options = args.required("options");
  if (!options.is_object()) args.fail("options", json_type_mismatch(options, "struct OpenDialogOptions"));
  // A missing or null key reads as false, but a value such as 1 or "true" is refused rather than
  // converted.
  auto flag = [&](const char* key) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return false;
    if (!it->is_boolean()) args.fail("options", json_type_mismatch(*it, "a boolean"));
    return it->get<bool>();
  };
  o.directory = flag("directory");
  o.multiple = flag("multiple");
  if (auto it = options.find("title"); it != options.end() && !it->is_null()) {
    if (!it->is_string()) args.fail("options", json_type_mismatch(*it, "a string"));
    o.title = it->get<std::string>();
  }
  if (auto it = options.find("filters"); it != options.end() && !it->is_null()) {
    if (!it->is_array()) args.fail("options", json_type_mismatch(*it, "a sequence"));
    for (const Json& f : *it) {
      // The filter is const, and indexing a const Json with a missing key is undefined, so
      // contains must come before each lookup.
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array())
        args.fail("options", json_type_mismatch(f, "struct DialogFilter"));
      FilterSpec filter{f["name"].get<std::string>(), {}};
      for (const Json& e : f["extensions"]) {
        if (!e.is_string()) args.fail("options", json_type_mismatch(e, "a string"));
        filter.extensions.push_back(e.get<std::string>());
      }
      o.filters.push_back(std::move(filter));
    }
  }
  return o;
}

// Carries what the answer needs from show_open_dialog, which allocates it, to on_open_response,
// which frees it.
struct OpenState {
  Responder respond;
  bool multiple;
};

// Takes ownership of the state and drops the dialog's reference, so it may run only once per
// dialog.
void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenState> state(static_cast<OpenState*>(data));
  Json answer;  // null: cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    // The Json copies each name, which lets the C list and its strings be freed right after the
    // loop.
    for (GSList* n = names; n; n = n->next) list.push_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
    // The answer's shape follows the option, not the number of files: choosing only /a/b.txt gives
    // ["/a/b.txt"] with multiple set and "/a/b.txt" without. An empty list without multiple leaves
    // the answer null, as if cancelled.
    if (state->multiple) answer = list;
    else if (!list.empty()) answer = list[0];
  }
  // Releases the reference that gtk_file_chooser_native_new gave to show_open_dialog, which keeps
  // the dialog alive until now.
  g_object_unref(dialog);
  state->respond(CommandResult::json(answer));
}

// Returns as soon as the dialog is shown; the command is answered later, from on_open_response.
void show_open_dialog(ShellWindow& parent, CommandRequest& request, const CommandArgs& args) {
  OpenOptions o = read_open_options(args);
  GtkFileChooserAction action = o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(o.title ? o.title->c_str() : nullptr, parent.gtk_window(), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  // The answer is made of file names, so only files that have a local path may be chosen.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Filters describe files, so they are left out when a folder is being chosen.
  if (!o.directory) {
    for (const auto& f : o.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& glob : filter_globs(f.extensions)) gtk_file_filter_add_pattern(filter, glob.c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  // Keeps its own copy of the responder, because the answer is sent after this function has
  // returned.
  auto* state = new OpenState{request.respond, o.multiple};
  g_signal_connect(native, "response", G_CALLBACK(on_open_response), state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Comparing an empty optional with a text is false, so a missing kind falls through to info, as
// does an unknown one.
GtkMessageType message_type(const std::optional<std::string>& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Sends no answer itself: destroying the box releases its object data, and that runs
// answer_message.
void on_message_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Object data is released once, when the box goes: after a click, or with a
// parent window that closes first.
void answer_message(gpointer data) {
  std::unique_ptr<Responder> respond(static_cast<Responder*>(data));
  (*respond)(CommandResult::null());
}

// Hangs the answer on the box's lifetime instead of on a button, so each way of closing it leads
// to the same null answer.
void show_message_dialog(ShellWindow& parent, CommandRequest& request, const CommandArgs& args) {
  std::string message = args.string("message");
  auto title = args.optional_string("title");
  auto kind = args.optional_string("kind");
  // The message goes in as an argument to "%s", so a percent sign in it, as in "100% done", is
  // shown as it is and not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent.gtk_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(kind), GTK_BUTTONS_OK, "%s", message.c_str());
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  g_object_set_data_full(G_OBJECT(dialog), "pelura-respond", new Responder(request.respond), answer_message);
  gtk_widget_show(dialog);
}

}  // namespace

// The handlers keep a reference to the app, so it must outlive them. Each looks up the calling
// window per request to use as the dialog's parent.
void register_dialog_plugin(ShellApp& app) {
  app.register_plugin("plugin:dialog|open", with_args("open", [&app](CommandRequest& request, const CommandArgs& args) {
                        show_open_dialog(calling_window(app, request), request, args);
                      }));
  app.register_plugin("plugin:dialog|message",
                      with_args("message", [&app](CommandRequest& request, const CommandArgs& args) {
                        show_message_dialog(calling_window(app, request), request, args);
                      }));
}

}  // namespace pelura::shell
