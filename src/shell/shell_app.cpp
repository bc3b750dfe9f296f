#include "shell/shell_app.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include "shell/bridge_text.h"
#include "shell/brotli_stream.h"
#include "shell/navigation_policy.h"
#include "shell/startup_trace.h"
#include "shell/window_theme.h"
#include "window/window_labels.h"

namespace pelura::shell {
namespace {

constexpr gsize kMaxRequestBody = 64u << 20;

// Byte answers at least this large travel as a memory file to the web
// process (see web_extension/), when the page asks for that: WebKit reads a
// scheme answer 8 KiB at a time, one main-loop turn and one message each.
constexpr std::size_t kSharedMinimum = 64u << 10;
constexpr const char* kSharedHeader = "X-Pelura-Shared";
constexpr const char* kSharedType = "application/x-pelura-shared";
constexpr const char* kSharedMessage = "pelura-shared-bytes";
constexpr const char* kExtensionFile = "libpelura-web-extension.so";

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The content type goes into the headers too: fetch() only sees it there.
void finish(WebKitURISchemeRequest* request, GBytes* body, const char* content_type, int status) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Command Failed");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

GBytes* bytes_of_string(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
                                    owned);
}

GBytes* bytes_of_buffer(const SharedBytes& data) {
  static const ByteBuffer empty;
  auto* owned = new SharedBytes(data);
  const ByteBuffer& buffer = data ? *data : empty;
  return g_bytes_new_with_free_func(buffer.data(), buffer.size(), [](gpointer p) { delete static_cast<SharedBytes*>(p); },
                                    owned);
}

// A sealed memory file holding `data`, or -1.
int memory_file_of(const ByteBuffer& data) {
  int fd = memfd_create("pelura-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

// Sends the bytes to the requesting page's web process; the id the page
// redeems them with, or none when they can't be sent.
std::optional<std::string> send_shared_bytes(WebKitURISchemeRequest* request, const ByteBuffer& data) {
  static std::atomic<std::uint64_t> next_id{1};
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view) return std::nullopt;
  int fd = memory_file_of(data);
  if (fd < 0) return std::nullopt;
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  std::string id = std::to_string(next_id++);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kSharedMessage, g_variant_new("(s)", id.c_str()), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  return id;
}

// Answers a command request in the form the page asked for: a large byte
// answer as shared memory when the page can redeem it.
void finish_command(WebKitURISchemeRequest* request, bool shared_ok, const CommandResult& result) {
  switch (result.kind()) {
    case CommandResult::Kind::Json:
      finish(request, bytes_of_string(json_text(result.value())), "application/json", 200);
      break;
    case CommandResult::Kind::Bytes:
      if (shared_ok && result.data() && result.data()->size() >= kSharedMinimum)
        if (auto id = send_shared_bytes(request, *result.data())) {
          finish(request, bytes_of_string(*id), kSharedType, 200);
          break;
        }
      finish(request, bytes_of_buffer(result.data()), "application/octet-stream", 200);
      break;
    case CommandResult::Kind::Error:
      finish(request, bytes_of_string(error_text(result.error_text())), "text/plain; charset=utf-8", 500);
      break;
  }
}

// The guard answering `request` once; it holds the request until then.
std::shared_ptr<AnswerOnce> answer_once(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* shared = headers ? soup_message_headers_get_one(headers, kSharedHeader) : nullptr;
  bool shared_ok = shared && std::string(shared) == "1";
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
  return std::make_shared<AnswerOnce>(
      [held, shared_ok](const CommandResult& result) { finish_command(held.get(), shared_ok, result); });
}

// The folder holding the web process's extension: beside the executable in
// a build tree, else where it is installed.
std::optional<std::filesystem::path> web_extension_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  for (const auto& dir : {ec ? std::filesystem::path() : exe.parent_path() / "webext",
                          std::filesystem::path(PELURA_WEBEXT_DIR)})
    if (!dir.empty() && std::filesystem::is_regular_file(dir / kExtensionFile, ec)) return dir;
  return std::nullopt;
}

std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string out;
  if (!body) return out;
  char buffer[65536];
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(body, buffer, sizeof buffer, &read, nullptr, nullptr)) {
      g_object_unref(body);
      return std::nullopt;
    }
    out.append(buffer, read);
    if (out.size() > kMaxRequestBody) {
      g_object_unref(body);
      return std::nullopt;
    }
    if (read < sizeof buffer) break;
  }
  g_object_unref(body);
  return out;
}

}  // namespace

ShellApp::ShellApp(const AppConfiguration& config, ShellOptions options)
    : config_(config), options_(std::move(options)) {
  if (options_.website_data_dir.empty()) {
    data_manager_ = webkit_website_data_manager_new_ephemeral();
  } else {
    auto data_dir = options_.website_data_dir.string();
    auto cache_dir = (options_.website_data_dir / "cache").string();
    data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                    cache_dir.c_str(), nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  if (auto dir = web_extension_dir()) webkit_web_context_set_web_extensions_directory(context_, dir->c_str());
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  GdkPixbuf* icon = gdk_pixbuf_new_from_data(config_.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                             nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

ShellApp::~ShellApp() {
  // Windows are torn down with the process; dropping them here would run
  // their close notifications after the loop has gone.
  for (auto& [label, window] : windows_) window.release();
  g_clear_pointer(&loop_, g_main_loop_unref);
}

int ShellApp::run(std::function<void()> setup) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  auto* job = new std::function<void()>(std::move(setup));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_main_loop_run(loop_);
  return exit_code_;
}

void ShellApp::exit(int code) {
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

// The page's own start-up steps ("EPOCH_MS STEP"), printed in the host's trace.
static void on_page_startup_step(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  char* rest = nullptr;
  double epoch_ms = g_ascii_strtod(text, &rest);
  if (rest && *rest == ' ') trace_startup_at(("page: " + std::string(rest + 1)).c_str(), epoch_ms);
  g_free(text);
}

WebKitWebView* ShellApp::new_web_view(const std::string& label, const std::string& theme, bool trace) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string source = "window.__PELURA__ = Object.assign(window.__PELURA__ || {}, {label: " + Json(label).dump() +
                       ", osType: \"linux\"" + (trace ? ", startupTrace: true" : "") + "});";
  if (trace) {
    g_signal_connect(content, "script-message-received::peluraStartup", G_CALLBACK(on_page_startup_step), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "peluraStartup");
  }
  // The theme the page is about to apply, set before its style sheet first
  // paints, so a light page never shows the dark default on the way.
  if (theme == "light" || theme == "dark")
    source += "(function (t) { var r = document.documentElement; if (r) { r.setAttribute('data-theme', t); "
              "r.style.colorScheme = t; } })(\"" + theme + "\");";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "is-controlled-by-automation", options_.automation, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("PELURA_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("PELURA_CONSOLE") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  install_navigation_policy(view, config_);
  return view;
}

ShellWindow* ShellApp::create_window(const WindowOptions& options, std::string& error) {
  if (auto refusal = window_label_refusal(options.label, windows_.count(options.label) > 0)) {
    error = *refusal;
    return nullptr;
  }
  std::string theme = theme_source_ ? resolve_window_theme(theme_source_(), desktop_prefers_dark()) : "";
  WebKitWebView* view = new_web_view(options.label, theme, windows_.empty() && startup_tracing());
  auto window = std::make_unique<ShellWindow>(*this, options, view);
  ShellWindow* raw = window.get();
  paint_window_background(raw->gtk_window(), view, page_background(theme));
  windows_[options.label] = std::move(window);
  for (auto& listener : created_listeners_) listener(*raw);
  trace_startup("window created");
  if (windows_.size() == 1) trace_page_load(raw);
  raw->show();
  return raw;
}

// The first window's way to its page, for the start-up trace.
void ShellApp::trace_page_load(ShellWindow* window) {
  g_signal_connect(window->gtk_window(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     trace_startup("window mapped");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window->web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) trace_startup("page committed");
                     if (event == WEBKIT_LOAD_FINISHED) trace_startup("page loaded");
                   }),
                   nullptr);
}

ShellWindow* ShellApp::find_window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

ShellWindow* ShellApp::find_window(WebKitWebView* view) const {
  for (auto& [label, window] : windows_)
    if (window->web_view() == view) return window.get();
  return nullptr;
}

std::vector<std::string> ShellApp::window_labels() const {
  std::vector<std::string> labels;
  for (auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void ShellApp::window_destroyed(ShellWindow* window) {
  auto it = windows_.find(window->label());
  if (it == windows_.end() || it->second.get() != window) return;
  std::unique_ptr<ShellWindow> owned = std::move(it->second);
  windows_.erase(it);
  std::string label = owned->label();
  for (auto& listener : closed_listeners_) listener(label);
  if (windows_.empty()) exit(0);
}

void ShellApp::emit(const std::string& target, const std::string& event, const Json& payload) {
  static const char* kDeliver =
      "if (window.__PELURA__ && window.__PELURA__.deliver) window.__PELURA__.deliver(event, target, payload);";
  std::string payload_text = json_text(payload);
  for (auto& [label, window] : windows_) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "event", "s", event.c_str());
    g_variant_dict_insert(&dict, "target", "s", target.c_str());
    g_variant_dict_insert(&dict, "payload", "s", payload_text.c_str());
    webkit_web_view_call_async_javascript_function(window->web_view(), kDeliver, -1, g_variant_dict_end(&dict),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void ShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path_text = webkit_uri_scheme_request_get_path(request);
  std::string path = path_text ? path_text : "";
  switch (scheme_target(uri ? uri : "", path)) {
    case SchemeTarget::UnknownOrigin:
      finish_with_error(request, G_IO_ERROR_NOT_FOUND, "unknown origin");
      break;
    case SchemeTarget::Command:
      app->serve_command(request, path);
      break;
    case SchemeTarget::Asset:
      app->serve_asset(request, path);
      break;
  }
}

void ShellApp::serve_asset(WebKitURISchemeRequest* request, const std::string& path) {
  const EmbeddedAsset* asset = find_page_asset(config_, path);
  if (!asset) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, "no such page file");
    return;
  }
  auto content = brotli_decompress(asset->data, asset->size);
  if (!content) {
    finish_with_error(request, G_IO_ERROR_INVALID_DATA, "corrupt page file");
    return;
  }
  finish(request, bytes_of_string(std::move(*content)), asset->mime, 200);
}

void ShellApp::serve_command(WebKitURISchemeRequest* request, const std::string& path) {
  auto pending = answer_once(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  ShellWindow* window = view ? find_window(view) : nullptr;
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  CheckedCall call = check_command_call(
      {window ? window->label() : std::string(), page_uri ? page_uri : "", method ? method : "", path});
  if (call.refusal) {
    pending->answer(CommandResult::error(*call.refusal));
    return;
  }
  BridgeRequest bridge{std::move(call.command), Json::object(), window,
                       [pending](CommandResult r) { pending->answer(r); }};
  static std::set<std::string> traced;
  if (traced.insert(bridge.command).second) {
    trace_startup(("first call of " + bridge.command).c_str());
    bridge.respond = [pending, command = bridge.command](CommandResult r) {
      trace_startup(("first answer of " + command).c_str());
      pending->answer(r);
    };
  }
  auto body = read_body(request);
  if (!body) {
    pending->answer(CommandResult::error("the command's arguments could not be read"));
    return;
  }
  std::string parse_error;
  auto args = parse_arguments(*body, parse_error);
  if (!args) {
    pending->answer(CommandResult::error(parse_error));
    return;
  }
  bridge.args = std::move(*args);
  answer_exceptions([&] { router_.route(bridge); }, *pending);
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Pelura");
  webkit_application_info_set_version(info, 1, 3, 12);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

// The session's first browsing context is the window that start-up opened;
// later requests get a new viewer-less window of their own.
WebKitWebView* ShellApp::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  if (!app->handed_to_automation_ && !app->windows_.empty()) {
    app->handed_to_automation_ = true;
    auto it = app->windows_.find(kMainLabel);
    return (it != app->windows_.end() ? it->second : app->windows_.begin()->second)->web_view();
  }
  return nullptr;
}

}  // namespace pelura::shell
