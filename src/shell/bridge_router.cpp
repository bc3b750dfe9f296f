/*
 * Sends each command to its plugin or to the host's handler, and answers itself when neither takes
 * it. AnswerOnce keeps its callback only until the first answer, so an empty deliver_ means
 * answered.
 */
#include "shell/bridge_router.h"

namespace pelura::shell {

void BridgeRouter::route(CommandRequest& request) const {
  if (request.command.rfind(kPluginPrefix, 0) == 0) {
    auto it = plugins_.find(request.command);
    if (it != plugins_.end()) {
      it->second(request);
      return;
    }
  } else if (command_handler_ && command_handler_(request)) {
    return;
  }
  request.respond(CommandResult::error(unknown_command_text(request.command)));
}

AnswerOnce::~AnswerOnce() { answer(CommandResult::error(kNoAnswerText)); }

bool AnswerOnce::answer(const CommandResult& result) {
  if (!deliver_) return false;
  Deliver deliver = std::move(deliver_);
  // Emptied before the call, so an answer made from inside `deliver` returns false.
  deliver_ = nullptr;
  deliver(result);
  return true;
}

void answer_exceptions(const std::function<void()>& body, AnswerOnce& answer) {
  if (auto text = thrown_text(body)) answer.answer(CommandResult::error(*text));
}

}  // namespace pelura::shell
