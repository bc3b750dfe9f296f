// Keeps freed image memory from lingering in the C allocator. A viewer frees
// buffers of many megabytes with every photo; with glibc's defaults they stay
// mapped in per-thread arenas (one per thread, up to eight per core) and in a
// heap whose mmap threshold grows to 32 MiB after the first large free.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelura {

/** Allocations at or above this many bytes are mapped on their own and unmapped when freed. */
inline constexpr std::size_t kAllocatorMmapThreshold = 4u << 20;
/** Most malloc arenas a process keeps. */
inline constexpr int kAllocatorArenaMax = 2;
/** The variable glibc reads its tunables from, a colon-separated list. */
inline constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
/**
 * Backs malloc's large mappings with huge pages where the system offers them
 * on request: a decoded photo is then mapped in hundreds of faults, not tens
 * of thousands. The web processes allocate and free one with every photo.
 */
inline constexpr const char* kHugePagesTunable = "glibc.malloc.hugetlb=1";

/** Applies the limits to this process; call before it starts threads. */
void tune_process_allocator();

/**
 * The environment entries that give processes started later (the web view's)
 * the same limits: each one the environment (read through `lookup`) does not
 * already set, so a user's own value stands, and the huge-page tunable added
 * to the user's own tunables unless they name it.
 */
std::vector<std::pair<std::string, std::string>> allocator_environment(
    const std::function<const char*(const char*)>& lookup);

/** Sets allocator_environment() in this process's environment. */
void export_allocator_environment();

}  // namespace pelura
