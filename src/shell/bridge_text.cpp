/*
 * Turns values and error texts into valid UTF-8 for the bridge, and checks a command body's
 * nesting before the parser sees it.
 */
#include "shell/bridge_text.h"

#include "platform/utf8_text.h"

namespace pelura::shell {

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string error_text(std::string_view text) { return lossy_utf8(text); }

bool nesting_exceeds(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so the quote in \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if (c == ']' || c == '}') {
      // A stray closer at depth 0 is ignored: "]][" ends at depth 1, not -1.
      if (depth > 0) --depth;
    }
  }
  return false;
}

std::optional<Json> parse_arguments(std::string_view body, std::string& error) {
  if (body.empty()) return Json::object();
  if (nesting_exceeds(body, kMaxArgumentDepth)) {
    error = kTooDeepText;
    return std::nullopt;
  }
  // With exceptions off, a syntax error comes back as a discarded value.
  Json args = Json::parse(body, nullptr, false);
  if (args.is_discarded()) {
    error = "the command's arguments are not JSON";
    return std::nullopt;
  }
  return args;
}

}  // namespace pelura::shell
