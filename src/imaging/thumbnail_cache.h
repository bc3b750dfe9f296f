#pragma once
// Thumbnails kept on disk in the application data folder's "thumbnails",
// one file per (source path, maximum size, source modification time).
// No index and no expiry: files stay until the cache is cleared.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"
#include "imaging/image_bytes.h"

namespace pelura {

// SipHash-1-3 with zero keys over path bytes, 0xFF, max_size (u32 LE) and
// modified_ms (u64 LE).
std::uint64_t thumbnail_cache_key(const std::string& path, std::uint32_t max_size, std::uint64_t modified_ms);

// The key in decimal, with ".svg" for SVG sources and ".jpg" otherwise.
std::string thumbnail_cache_file_name(std::uint64_t key, bool svg_source);

// The folder (not created), or the error text when no data folder is known.
Result<std::filesystem::path> thumbnail_cache_dir();

struct ThumbnailCacheUsage {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

// Regular files directly in the folder; links and subfolders are not counted.
// A missing folder counts as empty. The folder and its entries are never
// reached through a symbolic link: a folder that is one is an error (ELOOP).
Result<ThumbnailCacheUsage> thumbnail_cache_usage(const std::filesystem::path& folder);

struct ThumbnailCacheStats {
  ThumbnailCacheUsage usage;
  std::string path;  // the folder, invalid UTF-8 replaced by U+FFFD
};

// When the folder is a symbolic link the thumbnail is made and served
// without touching the cache.
Result<ImageBytes> decode_thumbnail_cached_blocking(const std::string& path, std::uint32_t max_size);
// Creates the folder when missing.
Result<ThumbnailCacheStats> get_thumbnail_cache_stats_blocking();
// Deletes the counted files, relative to the open folder; never creates it.
Result<ThumbnailCacheStats> clear_thumbnail_cache_blocking();

// The folder to reveal, created (with its parents) when missing; only the
// thumbnail folder itself is accepted, as its path or the path
// get_thumbnail_cache_stats answers. Errors carry kActionFailedPrefix or
// kCreateFolderFailedPrefix.
Result<std::filesystem::path> prepare_thumbnail_cache_reveal(const std::string& path);

}  // namespace pelura
