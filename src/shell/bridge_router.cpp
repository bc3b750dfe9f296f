#include "shell/bridge_router.h"

#include <exception>

namespace pelura::shell {

void BridgeRouter::route(BridgeRequest& request) const {
  if (request.command.rfind(kPluginPrefix, 0) == 0) {
    auto it = plugins_.find(request.command);
    if (it != plugins_.end()) {
      it->second(request);
      return;
    }
  } else if (command_handler_ && command_handler_(request)) {
    return;
  }
  request.respond(CommandResult::error("Command " + request.command + " not found"));
}

AnswerOnce::~AnswerOnce() { answer(CommandResult::error(kNoAnswerText)); }

bool AnswerOnce::answer(const CommandResult& result) {
  if (!deliver_) return false;
  Deliver deliver = std::move(deliver_);
  deliver_ = nullptr;
  deliver(result);
  return true;
}

void answer_exceptions(const std::function<void()>& body, AnswerOnce& answer) {
  try {
    body();
  } catch (const std::exception& e) {
    answer.answer(CommandResult::error(e.what()));
  } catch (...) {
    answer.answer(CommandResult::error(kUnexpectedFailureText));
  }
}

}  // namespace pelura::shell
