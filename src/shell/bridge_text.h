#pragma once
// The texts that cross the bridge, independent of the web engine: answers and
// event payloads are always valid UTF-8, and argument bodies nested too deeply
// are refused before they are parsed.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace pelura::shell {

// Objects and arrays of a command body deeper than this are refused, the
// outermost counting as the first level (as the stores' files).
inline constexpr int kMaxArgumentDepth = 127;

inline constexpr const char* kTooDeepText = "recursion limit exceeded";

// Compact JSON; an invalid UTF-8 sequence inside a string becomes U+FFFD
// instead of making the writer throw.
std::string json_text(const Json& value);

// An error answer's text, invalid sequences replaced.
std::string error_text(std::string_view text);

// True when `text` opens more than `max_depth` objects or arrays at once.
// Brackets inside strings don't count; the text need not be valid JSON.
bool nesting_exceeds(std::string_view text, int max_depth);

// The arguments of a command body: an empty body is an empty object. Sets
// `error` and answers none when the body is too deep or not JSON.
std::optional<Json> parse_arguments(std::string_view body, std::string& error);

}  // namespace pelura::shell
