#include "platform/allocator_tuning.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

#include "platform/own_environment.h"

namespace pelura {

void tune_process_allocator() {
  // glibc has read the variables already; a user's own value stands.
  // Setting the threshold also stops glibc from raising it on its own.
  const char* threshold = std::getenv("MALLOC_MMAP_THRESHOLD_");
  if (!threshold || !*threshold) mallopt(M_MMAP_THRESHOLD, static_cast<int>(kAllocatorMmapThreshold));
  const char* arenas = std::getenv("MALLOC_ARENA_MAX");
  if (!arenas || !*arenas) mallopt(M_ARENA_MAX, kAllocatorArenaMax);
}

std::vector<std::pair<std::string, std::string>> allocator_environment(
    const std::function<const char*(const char*)>& lookup) {
  const std::pair<std::string, std::string> wanted[] = {
      {"MALLOC_MMAP_THRESHOLD_", std::to_string(kAllocatorMmapThreshold)},
      {"MALLOC_ARENA_MAX", std::to_string(kAllocatorArenaMax)},
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : wanted) {
    const char* present = lookup(entry.first.c_str());
    if (!present || !*present) out.push_back(entry);
  }
  // Tunables share one variable: the user's own list keeps its entries.
  const char* present = lookup(kTunablesVariable);
  const std::string tunables = present ? present : "";
  const std::string_view huge = kHugePagesTunable;
  const std::string name(huge.substr(0, huge.find('=') + 1));
  if (tunables.find(name) == std::string::npos)
    out.emplace_back(kTunablesVariable, tunables.empty() ? std::string(huge) : tunables + ":" + std::string(huge));
  return out;
}

void export_allocator_environment() {
  for (const auto& [name, value] : allocator_environment([](const char* n) { return std::getenv(n); }))
    set_own_environment(name, value);
}

}  // namespace pelura
