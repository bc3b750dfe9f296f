#pragma once
// Finishing a request of our scheme: a body with its content type, or an error.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/command_result.h"

namespace pelura::shell {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message);
// Takes `body`. The status is 200 or a failed command's.
void finish(WebKitURISchemeRequest* request, GBytes* body, const char* content_type, int status);

// Bytes that own what they hold.
GBytes* bytes_of_string(std::string text);
GBytes* bytes_of_buffer(const SharedBytes& data);

}  // namespace pelura::shell
