#include "platform/launcher_environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/allocator_tuning.h"
#include "platform/own_environment.h"

namespace pelura {
namespace {

constexpr std::pair<const char*, const char*> kNoted[] = {
    {kTunablesVariable, kTunablesAtStartVariable},
    {kPreloadVariable, kPreloadAtStartVariable},
};

/** Sets `name` to `value`, first leaving the note `note` on what it held. */
void set_noted(const char* name, const char* note, const std::string& value) {
  const char* before = std::getenv(name);
  ::setenv(note, before ? ("=" + std::string(before)).c_str() : "", 1);
  ::setenv(name, value.c_str(), 1);
}

bool listed(const std::string& list, const std::string& entry) {
  return (":" + list + ":").find(":" + entry + ":") != std::string::npos;
}

/** The user's preload list with each early library that can be read and is not listed yet put first. */
std::optional<std::string> preload_list(const std::string& early_libraries) {
  const char* present = std::getenv(kPreloadVariable);
  const std::string user = present ? present : "";
  std::string early;
  for (std::size_t start = 0; start < early_libraries.size();) {
    const std::size_t end = std::min(early_libraries.find(':', start), early_libraries.size());
    const std::string library = early_libraries.substr(start, end - start);
    start = end + 1;
    // A path the loader cannot open costs every process started after it an error message.
    if (library.empty() || listed(user, library) || ::access(library.c_str(), R_OK) != 0) continue;
    early += (early.empty() ? "" : ":") + library;
  }
  if (early.empty()) return std::nullopt;
  return user.empty() ? early : early + ":" + user;
}

}  // namespace

void prepare_launch_environment(const std::string& early_libraries) {
  for (const auto& [name, value] : allocator_environment([](const char* n) { return std::getenv(n); })) {
    if (name != kTunablesVariable) continue;  // the viewer sets the rest itself
    set_noted(kTunablesVariable, kTunablesAtStartVariable, value);
  }
  if (auto list = preload_list(early_libraries)) set_noted(kPreloadVariable, kPreloadAtStartVariable, *list);
}

void adopt_launch_environment() {
  for (const auto& [name, note_name] : kNoted) {
    const char* note = std::getenv(note_name);
    if (!note) continue;
    note_start_value(name, *note == '=' ? std::optional<std::string>(note + 1) : std::nullopt);
    ::unsetenv(note_name);
  }
}

}  // namespace pelura
