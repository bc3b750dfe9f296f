/*
 * Keeps decoded image bytes within a byte budget, evicting the least recently used first.
 * `entries_` holds the bytes, `order_` their keys from oldest to newest use and `total_` their
 * summed size; the three change together under `mutex_`.
 */
#include "imaging/decoded_image_cache.h"

#include <algorithm>
#include <functional>

namespace pelura {

std::size_t DecodedImageKeyHash::operator()(const DecodedImageKey& key) const {
  std::size_t h = std::hash<std::string>{}(key.path);
  // Adding 1 keeps a time that hashes to 0 apart from a missing one.
  std::size_t m = key.modified_ms ? std::hash<std::uint64_t>{}(*key.modified_ms) + 1 : 0;
  return h ^ (m + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

// Scans the whole order, so its cost grows with the entry count; call with the mutex held.
void DecodedImageCache::remove_from_order(const DecodedImageKey& key) {
  order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

SharedImageBytes DecodedImageCache::get(const DecodedImageKey& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  remove_from_order(key);
  order_.push_back(key);
  return it->second;
}

void DecodedImageCache::insert(const DecodedImageKey& key, SharedImageBytes bytes, bool store) {
  if (!store || !bytes) return;
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    // A replaced entry gives its bytes back before the fit is tested. The min keeps the unsigned
    // total from wrapping below zero.
    total_ -= std::min<std::uint64_t>(total_, it->second->size());
    entries_.erase(it);
    remove_from_order(key);
  }
  const std::uint64_t size = bytes->size();
  // With a budget of 100, a total of 90 and 30 new bytes, evicting an oldest entry of 25 leaves
  // 65, and 95 fits.
  for (;;) {
    if (total_ + size <= budget_) {
      total_ += size;
      order_.push_back(key);
      entries_.emplace(key, std::move(bytes));
      return;
    }
    // Bytes larger than the whole budget end here, uncached, after everything else was evicted.
    if (order_.empty()) return;
    auto oldest = entries_.find(order_.front());
    if (oldest != entries_.end()) {
      total_ -= std::min<std::uint64_t>(total_, oldest->second->size());
      entries_.erase(oldest);
    }
    order_.pop_front();
  }
}

std::uint64_t DecodedImageCache::total_bytes() {
  std::lock_guard lock(mutex_);
  return total_;
}

std::size_t DecodedImageCache::entry_count() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

DecodedImageCache& decoded_image_cache() {
  static DecodedImageCache cache;
  return cache;
}

SharedImageBytes decoded_image_cache_get(const std::string& path, std::optional<std::uint64_t> modified_ms) {
  return decoded_image_cache().get({path, modified_ms});
}

void decoded_image_cache_insert(const std::string& path, std::optional<std::uint64_t> modified_ms,
                                SharedImageBytes bytes, bool store) {
  decoded_image_cache().insert({path, modified_ms}, std::move(bytes), store);
}

}  // namespace pelura
