#pragma once
// How a command's answer travels back to its page: JSON, an error text, or
// bytes, a large byte answer as shared memory when the page can redeem it.
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/bridge_router.h"

namespace pelura::shell {

// The guard answering the command request `request` once; it holds the
// request until then.
std::shared_ptr<AnswerOnce> answer_once(WebKitURISchemeRequest* request);

}  // namespace pelura::shell
