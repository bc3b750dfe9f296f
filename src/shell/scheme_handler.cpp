/*
 * Answers the engine's requests for our scheme, either with a page file or by running a command. A
 * page file is looked up, decompressed and sent whole. A command call is checked against its
 * window, page address and method first; only then is its body read, parsed and routed. Failures
 * of a page file finish the request with a GIO error, while failures of a command are answered as
 * command results, so the page can read their text.
 */
#include "shell/scheme_handler.h"

#include <optional>

#include "shell/bridge_rules.h"
#include "shell/bridge_text.h"
#include "shell/brotli_stream.h"
#include "shell/command_answer.h"
#include "shell/scheme_response.h"
#include "shell/startup_trace_points.h"

namespace pelura::shell {
namespace {

// 64 MiB, or 67,108,864 bytes; a body of exactly this size is still accepted.
constexpr gsize kMaxRequestBody = 64u << 20;

// Returns an empty string when the request has no body, and nullopt when reading fails or the body
// is too large. The stream belongs to this function, so each way out after the null check releases
// it.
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
    // Checked after each chunk, so an oversized body is dropped at most one buffer past the limit
    // instead of being gathered whole.
    if (out.size() > kMaxRequestBody) {
      g_object_unref(body);
      return std::nullopt;
    }
    // g_input_stream_read_all fills the buffer unless the stream ends, so a short read means the
    // end. A body of exactly 65536 bytes takes a second pass that reads 0.
    if (read < sizeof buffer) break;
  }
  g_object_unref(body);
  return out;
}

}  // namespace

void SchemeHandler::on_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* handler = static_cast<const SchemeHandler*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path_text = webkit_uri_scheme_request_get_path(request);
  std::string path = path_text ? path_text : "";
  switch (scheme_target(uri ? uri : "", path)) {
    case SchemeTarget::UnknownOrigin: finish_with_error(request, G_IO_ERROR_NOT_FOUND, "unknown origin"); break;
    case SchemeTarget::Command: handler->serve_command(request, path); break;
    case SchemeTarget::Asset: handler->serve_asset(request, path); break;
  }
}

void SchemeHandler::serve_asset(WebKitURISchemeRequest* request, const std::string& path) const {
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
  // The decompressed string is moved into the GBytes, which finish() then releases.
  finish(request, bytes_of_string(std::move(*content)), asset->mime, 200);
}

void SchemeHandler::serve_command(WebKitURISchemeRequest* request, const std::string& path) const {
  auto pending = answer_once(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // A request with no view, or from a view in no window, goes on with an empty label, and
  // check_command_call decides what becomes of it.
  ShellWindow* window = view ? windows_.find(view) : nullptr;
  std::string label = window ? window->label() : std::string();
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  CheckedCall call = check_command_call({label, page_uri ? page_uri : "", method ? method : "", path});
  if (call.refusal) {
    pending->answer(CommandResult::error(*call.refusal));
    return;
  }
  // The callback captures pending by copy, so it doesn't depend on this method's locals if a
  // handler answers after the return.
  CommandRequest command{std::move(call.command), Json::object(), std::move(label),
                         [pending](CommandResult r) { pending->answer(r); }};
  // Must come before routing, since it may replace command.respond with a version that also traces
  // the answer.
  trace_first_call(command);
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
  command.args = std::move(*args);
  // Handlers made by with_args throw on bad arguments; an exception that got past here would
  // unwind into the engine's C code.
  answer_exceptions([&] { router_.route(command); }, *pending);
}

}  // namespace pelura::shell
