#pragma once
// Which requests of our URI scheme the shell serves, independent of the web
// engine: the origin, the command paths, who may call a command and what a
// new window may be labelled.
#include <optional>
#include <string>
#include <string_view>

namespace pelura::shell {

inline constexpr const char* kScheme = "pelura";
inline constexpr const char* kOrigin = "pelura://localhost";
// A command's path: this, then the command's name in URI-component form.
inline constexpr const char* kIpcPrefix = "/__ipc/";

// True for a URI of our origin with a path, "pelura://localhost/...".
bool is_origin_resource(std::string_view uri);

enum class SchemeTarget { UnknownOrigin, Command, Asset };

// What a request of our scheme asks for, from its URI and its path.
SchemeTarget scheme_target(std::string_view uri, std::string_view path);

// A command request as the engine describes it; an empty field is unknown
// (a page in none of our windows has no label).
struct CommandCall {
  std::string_view window_label;
  std::string_view page_uri;
  std::string_view method;
  std::string_view path;
};

// The command a request may run, or the error it is answered with instead.
struct CheckedCall {
  std::string command;
  std::optional<std::string> refusal;
};

// Only our own page in a granted window may call, only with POST, and only
// a well-formed command name.
CheckedCall check_command_call(const CommandCall& call);

// Why a new window can't carry `label`, or none when it can; `taken` says a
// window has it already.
std::optional<std::string> window_label_refusal(const std::string& label, bool taken);

}  // namespace pelura::shell
