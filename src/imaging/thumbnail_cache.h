#pragma once
// Thumbnails kept on disk in the application data folder's "thumbnails",
// one file per (source path, maximum size, source modification time).
// No index and no expiry: files stay until the cache is cleared.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "imaging/image_bytes.h"

namespace pelura {

// SipHash-1-3 with zero keys over path bytes, 0xFF, max_size (u32 LE) and
// modified_ms (u64 LE).
std::uint64_t thumbnail_cache_key(const std::string& path, std::uint32_t max_size, std::uint64_t modified_ms);

// The key in decimal, with ".svg" for SVG sources and ".jpg" otherwise.
std::string thumbnail_cache_file_name(std::uint64_t key, bool svg_source);

// The folder (not created), or the error text when no data folder is known.
std::variant<std::filesystem::path, std::string> thumbnail_cache_dir();

struct ThumbnailCacheUsage {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

// Regular files directly in the folder; links and subfolders are not counted.
// A folder that cannot be read at all counts as empty.
std::variant<ThumbnailCacheUsage, std::string> thumbnail_cache_usage(const std::filesystem::path& folder);

struct ThumbnailCacheStats {
  ThumbnailCacheUsage usage;
  std::string path;  // the folder, invalid UTF-8 replaced by U+FFFD
  std::string error;
  bool is_error() const { return !error.empty(); }
};

BytesOutcome decode_thumbnail_cached_blocking(const std::string& path, std::uint32_t max_size);
// Creates the folder when missing.
ThumbnailCacheStats get_thumbnail_cache_stats_blocking();
// Deletes the counted files; never creates the folder.
ThumbnailCacheStats clear_thumbnail_cache_blocking();

}  // namespace pelura
