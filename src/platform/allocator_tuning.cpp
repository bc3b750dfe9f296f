#include "platform/allocator_tuning.h"

#include <malloc.h>

#include <cstdlib>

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
  return out;
}

void export_allocator_environment() {
  for (const auto& [name, value] : allocator_environment([](const char* n) { return std::getenv(n); }))
    setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace pelura
