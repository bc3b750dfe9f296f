#pragma once
// Process-wide LRU store of converted display images, bounded by bytes.
// Buffers are shared and immutable, so a hit hands out the stored buffer
// without copying it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "imaging/image_bytes.h"

namespace pelura {

inline constexpr std::uint64_t DECODED_IMAGE_CACHE_BUDGET = 268435456;  // 256 MiB

struct DecodedImageKey {
  std::string path;
  std::optional<std::uint64_t> modified_ms;
  bool operator==(const DecodedImageKey&) const = default;
};

struct DecodedImageKeyHash {
  std::size_t operator()(const DecodedImageKey& key) const;
};

class DecodedImageCache {
 public:
  explicit DecodedImageCache(std::uint64_t budget = DECODED_IMAGE_CACHE_BUDGET) : budget_(budget) {}

  SharedImageBytes get(const DecodedImageKey& key);
  // Keeps the bytes only when store is set; evicts the oldest entries as
  // needed and drops a value larger than the whole budget.
  void insert(const DecodedImageKey& key, SharedImageBytes bytes, bool store);

  std::uint64_t total_bytes();
  std::size_t entry_count();

 private:
  void remove_from_order(const DecodedImageKey& key);

  std::mutex mutex_;
  std::uint64_t budget_;
  std::deque<DecodedImageKey> order_;  // least recently used first
  std::unordered_map<DecodedImageKey, SharedImageBytes, DecodedImageKeyHash> entries_;
  std::uint64_t total_ = 0;
};

// The process's one cache, made on first use.
DecodedImageCache& decoded_image_cache();

SharedImageBytes decoded_image_cache_get(const std::string& path, std::optional<std::uint64_t> modified_ms);
void decoded_image_cache_insert(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                SharedImageBytes bytes, bool store);

}  // namespace pelura
