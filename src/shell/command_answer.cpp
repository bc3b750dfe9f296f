#include "shell/command_answer.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

#include "shell/bridge_text.h"
#include "shell/scheme_response.h"

namespace pelura::shell {
namespace {

// Byte answers at least this large travel as a memory file to the web
// process (see web_extension/), when the page asks for that: WebKit reads a
// scheme answer 8 KiB at a time, one main-loop turn and one message each.
constexpr std::size_t kSharedMinimum = 64u << 10;
constexpr const char* kSharedHeader = "X-Pelura-Shared";
constexpr const char* kSharedType = "application/x-pelura-shared";
constexpr const char* kSharedMessage = "pelura-shared-bytes";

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

// Answers a command request in the form the page asked for.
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

}  // namespace

std::shared_ptr<AnswerOnce> answer_once(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* shared = headers ? soup_message_headers_get_one(headers, kSharedHeader) : nullptr;
  bool shared_ok = shared && std::string(shared) == "1";
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
  return std::make_shared<AnswerOnce>(
      [held, shared_ok](const CommandResult& result) { finish_command(held.get(), shared_ok, result); });
}

}  // namespace pelura::shell
