/*
 * Remembers what each overridden variable held before its first change. Both recording functions
 * add to one list under one lock, and readers get a copy.
 */
#include "platform/own_environment.h"

#include <cstdlib>
#include <mutex>

namespace pelura {
namespace {

std::mutex lock;
std::vector<std::pair<std::string, std::optional<std::string>>>& recorded() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> values;
  return values;
}

// Reads the shared list, so the caller must hold lock.
bool known(const std::string& name) {
  for (const auto& entry : recorded())
    if (entry.first == name) return true;
  return false;
}

}  // namespace

void note_start_value(const std::string& name, std::optional<std::string> value) {
  std::lock_guard<std::mutex> guard(lock);
  // The first record wins, so a launcher's note must arrive before set_own_environment() touches
  // the same name.
  if (!known(name)) recorded().emplace_back(name, std::move(value));
}

void set_own_environment(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock);
  // A second call would find this process's own value, not the start value.
  if (!known(name)) {
    const char* before = std::getenv(name.c_str());
    recorded().emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::pair<std::string, std::optional<std::string>>> environment_at_start() {
  std::lock_guard<std::mutex> guard(lock);
  return recorded();
}

}  // namespace pelura
