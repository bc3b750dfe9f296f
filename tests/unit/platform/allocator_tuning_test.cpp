/*
 * Checks which allocator variables are added to an environment, given what the user has already
 * set. Each case feeds a map through a lookup callback, so the real environment is not touched.
 * The entries are compared as a list, which makes their order part of the result.
 */
#include "platform/allocator_tuning.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pelura {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries environment_with(const std::map<std::string, std::string>& present) {
  // A missing variable is passed as a null pointer and an empty one as "", yet the cases expect
  // both to count as not set.
  return allocator_environment([&](const char* name) -> const char* {
    auto it = present.find(name);
    return it == present.end() ? nullptr : it->second.c_str();
  });
}

TEST(AllocatorEnvironment, GivesLaterProcessesTheLimitsTheUserDidNotSet) {
  const std::pair<std::string, std::string> huge = {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=1"};
  const Entries both = {{"MALLOC_MMAP_THRESHOLD_", "4194304"}, {"MALLOC_ARENA_MAX", "2"}, huge};
  const std::map<std::string, std::string> own_limits = {{"MALLOC_MMAP_THRESHOLD_", "131072"},
                                                         {"MALLOC_ARENA_MAX", "1"}};
  // The added limits keep the two MALLOC_ entries out of the result, leaving just what happens to
  // GLIBC_TUNABLES.
  auto with = [&](std::map<std::string, std::string> present) {
    present.insert(own_limits.begin(), own_limits.end());
    return present;
  };
  const struct {
    std::map<std::string, std::string> present;
    Entries expected;
  } cases[] = {
      {{}, both},
      {{{"MALLOC_ARENA_MAX", ""}}, both},
      {{{"MALLOC_ARENA_MAX", "8"}}, {{"MALLOC_MMAP_THRESHOLD_", "4194304"}, huge}},
      {{{"MALLOC_MMAP_THRESHOLD_", "131072"}}, {{"MALLOC_ARENA_MAX", "2"}, huge}},
      {own_limits, {huge}},
      // The user's tunables are kept, and their own huge-page choice stands.
      {with({{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"}}),
       {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1"}}},
      {with({{"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0"}}), {}},
      {with({{"GLIBC_TUNABLES", "glibc.cpu.hwcaps=-AVX:glibc.malloc.hugetlb=2"}}), {}},
      {with({{"GLIBC_TUNABLES", ""}}), {huge}},
  };
  for (const auto& c : cases) EXPECT_EQ(environment_with(c.present), c.expected);
}

}  // namespace
}  // namespace pelura
