#pragma once
// Where the command bridge's requests go, independent of the web engine: the
// shell's own plugins or the host's command handler, and a guard that answers
// each request exactly once.
#include <functional>
#include <map>
#include <string>

#include "core/command_request.h"

namespace pelura::shell {

// Returns false when it does not know the command; the request is then untouched.
using CommandHandler = std::function<bool(CommandRequest& request)>;
using PluginHandler = std::function<void(CommandRequest& request)>;

// Commands of the shell itself start with this, e.g. "plugin:window|minimize".
inline constexpr const char* kPluginPrefix = "plugin:";

class BridgeRouter {
 public:
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void register_plugin(const std::string& name, PluginHandler handler) { plugins_[name] = std::move(handler); }

  // A plugin command goes to its plugin, never to the command handler; any
  // other to the handler. Unknown to both: answered with unknown_command_text.
  void route(CommandRequest& request) const;

 private:
  CommandHandler command_handler_;
  std::map<std::string, PluginHandler> plugins_;
};

inline constexpr const char* kNoAnswerText = "the command ended without an answer";

// Passes a request's first answer on and drops any later one; destroyed
// unanswered, it answers with kNoAnswerText, so the page's promise never hangs.
class AnswerOnce {
 public:
  using Deliver = std::function<void(const CommandResult&)>;
  explicit AnswerOnce(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~AnswerOnce();
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;

  // False, and nothing passed on, when the request was answered already.
  bool answer(const CommandResult& result);

 private:
  Deliver deliver_;
};

// Runs `body`; what it throws answers the request with its text (the
// unexpected-failure text for a non-exception), so nothing a command does
// takes the process down. A request already answered stays answered.
void answer_exceptions(const std::function<void()>& body, AnswerOnce& answer);

}  // namespace pelura::shell
