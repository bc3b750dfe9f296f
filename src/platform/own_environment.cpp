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

}  // namespace

void set_own_environment(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock);
  auto& values = recorded();
  bool known = false;
  for (const auto& entry : values) known = known || entry.first == name;
  if (!known) {
    const char* before = std::getenv(name.c_str());
    values.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::pair<std::string, std::optional<std::string>>> environment_at_start() {
  std::lock_guard<std::mutex> guard(lock);
  return recorded();
}

}  // namespace pelura
