#include "platform/launcher_environment.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/allocator_tuning.h"
#include "platform/own_environment.h"

namespace pelura {

void prepare_launch_environment() {
  const char* before = std::getenv(kTunablesVariable);
  for (const auto& [name, value] : allocator_environment([](const char* n) { return std::getenv(n); })) {
    if (name != kTunablesVariable) continue;  // the viewer sets the rest itself
    ::setenv(kTunablesAtStartVariable, before ? ("=" + std::string(before)).c_str() : "", 1);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

void adopt_launch_environment() {
  const char* note = std::getenv(kTunablesAtStartVariable);
  if (!note) return;
  note_start_value(kTunablesVariable, *note == '=' ? std::optional<std::string>(note + 1) : std::nullopt);
  ::unsetenv(kTunablesAtStartVariable);
}

}  // namespace pelura
