#pragma once
// The command bridge's requests and where they go, independent of the web
// engine: the shell's own plugins or the host's command handler, and a guard
// that answers each request exactly once.
#include <functional>
#include <map>
#include <string>

#include "core/command_result.h"
#include "core/json.h"

namespace pelura::shell {

class ShellWindow;

using Responder = std::function<void(CommandResult)>;

// One call from a page: a command name, its JSON arguments and the window
// it came from. `respond` must be called exactly once, on the main thread.
struct BridgeRequest {
  std::string command;
  Json args;
  ShellWindow* window;
  Responder respond;
};

// Returns false when it does not know the command.
using CommandHandler = std::function<bool(BridgeRequest& request)>;
using PluginHandler = std::function<void(BridgeRequest& request)>;

// Commands of the shell itself start with this, e.g. "plugin:window|minimize".
inline constexpr const char* kPluginPrefix = "plugin:";

class BridgeRouter {
 public:
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }
  void register_plugin(const std::string& name, PluginHandler handler) { plugins_[name] = std::move(handler); }

  // A plugin command goes to its plugin, never to the command handler; any
  // other to the handler. Unknown to both: "Command <name> not found".
  void route(BridgeRequest& request) const;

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
