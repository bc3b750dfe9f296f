#include "platform/allocator_tuning.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pelura {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries environment_with(const std::map<std::string, std::string>& present) {
  return allocator_environment([&](const char* name) -> const char* {
    auto it = present.find(name);
    return it == present.end() ? nullptr : it->second.c_str();
  });
}

TEST(AllocatorEnvironment, GivesLaterProcessesTheLimitsTheUserDidNotSet) {
  const Entries both = {{"MALLOC_MMAP_THRESHOLD_", "4194304"}, {"MALLOC_ARENA_MAX", "2"}};
  const struct {
    std::map<std::string, std::string> present;
    Entries expected;
  } cases[] = {
      {{}, both},
      {{{"MALLOC_ARENA_MAX", ""}}, both},
      {{{"MALLOC_ARENA_MAX", "8"}}, {{"MALLOC_MMAP_THRESHOLD_", "4194304"}}},
      {{{"MALLOC_MMAP_THRESHOLD_", "131072"}}, {{"MALLOC_ARENA_MAX", "2"}}},
      {{{"MALLOC_MMAP_THRESHOLD_", "131072"}, {"MALLOC_ARENA_MAX", "1"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(environment_with(c.present), c.expected);
}

}  // namespace
}  // namespace pelura
