/*
 * Turns a result into the GLib and WebKit objects that finish a scheme request. Callers wrap their
 * data with one of the two bytes functions and hand it to finish(), which releases it, or report a
 * failure through finish_with_error().
 */
#include "shell/scheme_response.h"

namespace pelura::shell {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  // The request doesn't take the error over, so it is freed here.
  g_error_free(error);
}

// The content type goes into the headers too: fetch() only sees it there.
void finish(WebKitURISchemeRequest* request, GBytes* body, const char* content_type, int status) {
  // The stream holds its own reference to the bytes, so dropping the caller's reference at the end
  // doesn't cut off a body still being read.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  // The reason phrase has two forms: 200 says OK and any other status says Command Failed.
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Command Failed");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

GBytes* bytes_of_string(std::string text) {
  // The string is moved to the heap before its data pointer is taken, because a short string may
  // keep its characters inside the object itself. The free function gets the string object, not
  // the characters, and deletes it with the last reference.
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

GBytes* bytes_of_buffer(const SharedBytes& data) {
  static const ByteBuffer empty;
  // Keeps a copy of the shared handle alive for as long as the GBytes, so the buffer isn't copied.
  // A null handle yields zero bytes from the static empty buffer.
  auto* owned = new SharedBytes(data);
  const ByteBuffer& buffer = data ? *data : empty;
  return g_bytes_new_with_free_func(
      buffer.data(), buffer.size(), [](gpointer p) { delete static_cast<SharedBytes*>(p); }, owned);
}

}  // namespace pelura::shell
